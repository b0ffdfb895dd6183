#pragma once
// What the terminal in front of the user speaks, asked in one round trip at
// start: the kitty keyboard protocol's flags (CSI ? u), the secondary device
// attributes (CSI > c, which name the terminal's kind), where the cursor
// stands after a test of an optional code (CSI 6 n), and the primary device
// attributes (CSI c). Every terminal answers the last, and answers come in
// the order asked, so its answer ends the wait; the others are there or not
// by then.

#include <string>

namespace host {

inline constexpr char kKeyboardQuery[] = "\x1b[?u\x1b[>c";
inline constexpr char kCursorQuery[] = "\x1b[6n";
inline constexpr char kAttributesQuery[] = "\x1b[c";
// The secondary device attributes' first number for xterm itself.
inline constexpr int kXtermKind = 41;

struct TerminalAnswers {
  bool complete = false;  // the primary device attributes came
  bool kitty = false;     // the kitty keyboard protocol answered
  int kind = -1;          // the secondary attributes' first number; -1 none
  int cursorCol = -1;     // the column (1-based) of the first cursor report
  std::string keys;       // the bytes that were no answer: keys typed meanwhile
};

// Reads the answers out of the bytes the terminal sent since the query
// (keys typed meanwhile may stand between them).
TerminalAnswers ScanAnswers(const std::string& bytes);

}  // namespace host
