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
// A capability with up to two numeric parameters, padding applied.
std::string PaddedParam(const char* name, int a, int b = 0);

// The codes for the screen writer: addressing, colours (only what changes),
// the short moves and the repeat of one character where the description
// declares them.
TerminalCodes CodesFromTerminfo();

// Whether the terminal named by TERM can run a full-screen program: known,
// and able to address the cursor. On failure, the reason in a few words.
// Writes nothing to the terminal.
bool TerminalTypeUsable(const char** reason);

// Why TERM names no terminal to draw on, with its value or that it is unset:
// one the description database lacks, or (known) one that cannot move the
// cursor. The text stays until the next call.
const char* TermReason(bool known);

}  // namespace host
