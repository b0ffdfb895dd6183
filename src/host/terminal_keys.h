#pragma once
// The keys the terminal description names (kcuu1, kf1, kbs, ...): each
// string it gives becomes one more sequence the key reader knows, on top of
// the common encodings it knows whatever TERM says.

#include "host/terminal_input.h"

namespace host {

void AddDescriptionKeys(TerminalInput& input);

}  // namespace host
