#pragma once
// The prompt for the digits that reach an outside line, asked before each
// transmission.

#include <cstdint>

namespace plov {

// The typed prefix, kept for the run, and the key that ended the form (see
// pc/scoped.h).
struct OutsideLineState;

inline constexpr int kOutsideLineDigits = 20;

// Lets the user edit the prefix (kept for the whole run) and copies it,
// digits only and possibly empty, into out (at least 21 characters).
void AskOutsideLine(char* out);

// The prompt's key source: Escape accepts the entry like Enter, the Up and
// Down arrows do nothing.
uint16_t OutsideLineKeyFilter();

}  // namespace plov
