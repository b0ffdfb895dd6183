#pragma once
// The screen writer's escape codes from the terminal description in use
// (the one set up by setupterm or newterm). Every string goes through the
// padding rule of the description, so delays written into it (vt100's
// "$<5>") are honoured or dropped, never sent as text.

#include <string>

#include "host/screen_writer.h"

namespace host {

// A capability of the description in use, padding applied; empty when the
// description lacks it.
std::string PaddedCap(const char* name);
// Descriptions without a code for the keypad's application mode (linux,
// vt220) still stand for terminals that have one (tmux, screen): without
// it, keypad Enter arrives as a line feed, which is Ctrl+Enter. The card
// then switches the mode itself with these.
inline constexpr char kKeypadApplication[] = "\x1b=";
inline constexpr char kKeypadNumeric[] = "\x1b>";
bool KeypadByHand();

// A capability with up to two numeric parameters, padding applied.
std::string PaddedParam(const char* name, int a, int b = 0);

// The codes for the screen writer: addressing, colours (only what changes),
// the short moves where the description declares them, and the repeat of
// one character where it declares it and repeatWorks (terminals that claim
// a description whose optional codes they lack ignore it). Where the
// terminal takes no UTF-8, the characters go out as ASCII and through the
// description's alternate character set (acsc, smacs, rmacs).
TerminalCodes CodesFromTerminfo(bool repeatWorks, bool utf8 = true);

// A test of the description's repeat: the cursor home, kRepeatProbeCount
// blanks written through it, then a cursor-position query. Empty where the
// description has no repeat. Where it works the report names column
// kRepeatProbeCount + 1.
inline constexpr int kRepeatProbeCount = 5;
std::string RepeatProbe();

// Whether the terminal named by TERM can run a full-screen program: known,
// and able to address the cursor. On failure, the reason in a few words.
// Writes nothing to the terminal.
bool TerminalTypeUsable(const char** reason);

// Why TERM names no terminal to draw on, with its value or that it is unset:
// one the description database lacks, or (known) one that cannot move the
// cursor. The text stays until the next call.
const char* TermReason(bool known);

}  // namespace host
