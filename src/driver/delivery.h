#pragma once
// From the accepted invitation to the end of the run: the forms, the card
// files, the method choice and the loop of sending and printing.

#include "driver/receiver_number.h"
#include "driver/run_state.h"

namespace plov {

// Runs the forms and writes the card data file at the given path; returns
// the writer's result (0 written, 1 not created, 2 short write).
int RunRegistrationForms(const char* dataFilePath);

// Returns the exit code of the run (through ExitProgram).
int DeliverRegistration(RunState& run);

// Shows a status report of a transmission and polls for Escape: 27 when the
// user pressed it, 0 otherwise. Code 0 only polls.
int16_t StatusCallback(int16_t code);

// Leave hook of the Bypass item after a failed transmission: with a Shift
// key down, the card is marked done and the settings are saved at once.
void BypassShiftHook();

}  // namespace plov
