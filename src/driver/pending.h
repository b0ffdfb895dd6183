#pragma once
// Steps of the run whose subsystems join the program one by one.

#include "driver/run_state.h"

namespace plov {

bool FormsAvailable();
void WriteCardText(RunState& run);
int TransmitCard(RunState& run);
int PrintCardText(RunState& run);

}  // namespace plov
