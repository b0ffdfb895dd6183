#pragma once
// The command line.

#include <string>

#include "driver/run_state.h"

namespace plov {

enum class OptionsOutcome {
  kRun,              // go on with the run
  kUsageShown,       // -? printed the usage text: end with 0
  kTestFileMissing,  // -t without its data file: the message is printed, end with 1
  kBadArguments,     // a value missing or too long: the message is in *error, end with 2
};

// The file that test mode sends, looked for in the card directory named
// before -t (the current directory when none was).
inline constexpr const char* kTestFileName = "PLOVTEST.DAT";

OptionsOutcome ReadOptions(int argc, const char* const* argv, RunState& run, std::string* error);
void ShowUsage();

}  // namespace plov
