#pragma once
// Turns the bytes a terminal sends into keys (BIOS codes) and mouse reports.
// Every common encoding of the editing keys is known whatever the terminal
// description says (the normal and application forms of the cursor keys, the
// several Home/End forms, the keypad in application mode, the linux
// console's F1-F5, xterm's modifier forms), as are the key reports of the
// kitty keyboard protocol and of xterm's modifyOtherKeys, which tell the
// modifiers apart, and xterm's SGR mouse reports. Sequences from the
// terminal description are added to these. A pure byte machine, so it can
// be tested and fuzzed without a terminal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/key_decoder.h"

namespace host {

// A mouse button pressed or released at a 0-based screen cell.
struct MouseReport {
  int button = 0;  // 0 left, 1 middle, 2 right; wheel and motion are not reported
  int row = 0, col = 0;
  bool pressed = false;
};

// Answers to the terminal's start-up query that came among the keys (after
// the wait for them ended): which keyboard protocol it speaks, what kind of
// terminal it is (-1: not told).
struct TerminalReplies {
  bool kitty = false;
  int kind = -1;
  bool cursorReportOwed = false;  // the query's cursor report has not come yet
};

struct InputEvent {
  enum class Kind { kKey, kMouse };
  Kind kind = Kind::kKey;
  DecodedKey key;
  MouseReport mouse;
};

class KeyReader {
 public:
  // A sequence the terminal description names for a key, taken on top of
  // the built-in ones (only sequences that start with Escape).
  void AddSequence(const std::string& bytes, DecodedKey key);
  // The byte the terminal's Backspace key sends (its description's kbs):
  // that one of ^H and DEL is Backspace, the other Ctrl+Backspace. Any other
  // byte leaves the default, DEL as Backspace.
  void SetBackspace(char byte);
  // The terminal sends every key typed with Shift, Ctrl or Alt as a report
  // (xterm's modifyOtherKeys level 2): a plain capital letter then comes
  // from Caps Lock, and no plain character was typed with Shift.
  void SetModifiersReported(bool on) { modifiersReported_ = on; }
  // A terminal that takes no UTF-8 sends a character above 7Fh as one byte
  // (Latin-1); by default several bytes are read as UTF-8.
  void SetUtf8(bool on) { utf8_ = on; }

  // Takes in bytes; finished keys and reports are appended to out. A
  // sequence cut short waits for the next bytes or for Timeout().
  void Feed(const char* data, size_t size, std::vector<InputEvent>& out);
  // The terminal has been quiet: what is waiting is taken as typed (a lone
  // Escape is the Escape key, Escape O is Alt+O).
  void Timeout(std::vector<InputEvent>& out);
  bool Pending() const { return !pending_.empty(); }
  // The answers seen since the last call, then forgotten.
  TerminalReplies TakeReplies() {
    TerminalReplies seen = replies_;
    replies_ = TerminalReplies{};
    replies_.cursorReportOwed = seen.cursorReportOwed;
    return seen;
  }
  // The start-up query's cursor report has not come yet: the first one that
  // comes is no key.
  void OweCursorReport() { replies_.cursorReportOwed = true; }
  void Clear() { pending_.clear(); }

 private:
  enum class Parse { kNeedMore, kDone };
  Parse Step(bool quiet, std::vector<InputEvent>& out);
  Parse EscapeSequence(bool quiet, std::vector<InputEvent>& out, size_t* used);
  size_t Utf8(bool quiet, std::vector<InputEvent>& out);

  DecodedKey Plain(unsigned char c) const;

  std::string pending_;
  char backspace_ = '\x7f';
  bool modifiersReported_ = false;
  bool utf8_ = true;
  TerminalReplies replies_;
  std::vector<std::pair<std::string, DecodedKey>> extra_;
};

}  // namespace host
