#pragma once
// The small window in which a transmission shows one status line at a time.

namespace plov {

// Whether the window is open and the last line's length (see pc/scoped.h).
struct StatusWindowState;

inline constexpr int kStatusLineMax = 81;
inline constexpr int kLastStatusKept = 65;

void OpenStatusWindow(const char* title, const char* label);
// Formats the line like printf (at most 81 characters) and shows it in
// place of the previous one; nothing happens while the window is closed.
void ShowStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CloseStatusWindow();

}  // namespace plov
