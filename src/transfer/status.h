#pragma once
// Status reports of a transmission: a level (1 main steps, 2 sub-steps,
// 3 details, 4 traces) and a message (StatusMessage). The code picks a text from the
// status message table; dollar placeholders in it are filled from the
// current transfer. Each report goes to the program's status callback,
// either as the bare code (code mode) or as the finished text.

#include <cstdint>

#include "transfer/status_messages.h"

namespace plov {

// The process-wide report output and placeholder values (see pc/scoped.h).
struct StatusState;

inline constexpr int kStatusMessageSlots = 150;
inline constexpr int kStatusTextMax = 80;  // characters of a finished text
inline constexpr int kStatusTextBuffer = kStatusTextMax + 1;
inline constexpr int kStatusMessageBuffer = 162;  // holds a formatted trace

inline constexpr int kLevelMain = 1;
inline constexpr int kLevelStep = 2;
inline constexpr int kLevelDetail = 3;
inline constexpr int kLevelTrace = 4;

// The program's status callback (its StatusCallback): receives the message
// code of each report (0 for traces and for keyboard polls) and returns 27
// after the user pressed Escape (having called RequestAbort), 0 otherwise.
// The status output does not look at the result. In text mode the finished
// text of the report is StatusOutputText() while the callback runs.
using StatusCallbackFn = int16_t (*)(int16_t code);

void StatusOutputOpen(int16_t levelLimit, StatusCallbackFn callback);
void StatusOutputClose();
void SetStatusCodeMode(int on);
bool StatusCodeMode();
// In text mode the finished text of the latest report (valid until the
// next one); empty in code mode and before any report.
const char* StatusOutputText();

// 0 when the report was handed on, 1 when it was dropped. Levels 1-3 take a
// message code; level 4 takes code 0 and a printf-style format.
int ReportStatus(int level, int code, const char* format = nullptr, ...)
    __attribute__((format(printf, 3, 4)));

// Copies the text of a code into buffer (kStatusTextBuffer bytes): 1, or 0
// when the code has no text.
int LookupStatusMessage(int code, char* buffer);
// Fills the first occurrence of each placeholder in text, in place; text
// must have room for kStatusTextBuffer bytes. The result is cut to 80.
void ExpandPlaceholders(char* text);
// The finished text of a code in buffer (kStatusTextBuffer bytes); returns
// the result of the lookup and leaves buffer empty when it failed.
int StatusMessageText(int code, char* buffer);

// Placeholder values: '#' number dialled, 'P' COM port digit, 'B' line rate,
// 'F' data file path, 'L', 'S' bytes received, 'A' ACK count, 'N' NAK count,
// 'I' customer code, 'W' password. A value longer than its field is cut.
// Returns 0, or -1 for a letter that is not a placeholder.
int SetPlaceholder(char name, const char* value);
const char* PlaceholderValue(char name);

}  // namespace plov
