#pragma once
// One transmission attempt of the delivery loop: the outside-line prompt,
// the status window and the transfer session.

#include "driver/run_state.h"

namespace plov {

// Returns the transfer's result: 0 when the registration was delivered.
int TransmitCard(RunState& run);

}  // namespace plov
