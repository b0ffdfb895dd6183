#pragma once
// One run of the card, from the command line to the exit path.

#include <functional>
#include <string>

namespace plov {

struct RunState;

// Runs the card and returns the process's exit code. attachDevices, when
// given, is called once the run is sure to open the screen, before it does.
int RunProgram(int argc, const char* const* argv,
               const std::function<void()>& attachDevices = nullptr);

// Writes the counters and the product name to the settings file.
void SaveSettings();

// The single way out of a run that opened the screen: saves the settings,
// gives the screen back and removes the run's files. Returns the exit code
// (0), which the caller hands back to main.
int ExitProgram();

// Takes the lock on the card data file the forms wrote and has a
// terminating signal remove it, as the normal end does.
void HoldCardDataFile(RunState& run);

// Removes the card data files that killed runs left in the directory (""
// the current one): only the card's own names, only this user's regular
// files, and none a live run holds. Answers how many went.
int RemoveStaleCardDataFiles(const std::string& directory);

// Builds the number to dial from the outside-line entry.
void BuildDialNumber(const char* outsideLinePrefix, char* out, int outSize);

}  // namespace plov
