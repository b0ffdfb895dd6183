#pragma once
// The developer's trace file "dbg" in the current directory: each call
// appends one formatted text, written as a DOS text file (CR LF line ends).
// The registration flow itself never writes it.

namespace plov {

inline constexpr const char* kDebugLogName = "dbg";

// 0, or 1 when the file can't be opened.
int DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plov
