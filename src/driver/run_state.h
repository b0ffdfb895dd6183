#pragma once
// The values one run of the card keeps from start to exit.

#include <cstdint>
#include <string>

namespace plov {

struct RunCounters {
  int16_t runCount = 0;
  int16_t doneCount = 0;
  int16_t declineCount = 0;
};

inline constexpr size_t kCardDirectoryMax = 68;
inline constexpr size_t kLogonIdMax = 24;
inline constexpr size_t kDialNumberMax = 50;

struct RunState {
  RunCounters counters;
  std::string cardDirectory;  // empty: the current directory
  bool deleteCardText = false;
  bool testMode = false;
  std::string dataFilePath;
  // A lock on the card data file while the run holds it: a file of this
  // name without one was left by a killed run. -1 for none.
  int dataFileLock = -1;
  std::string textFilePath;
  std::string settingsPath;
  std::string dialNumber;
  bool sent = false;
};

RunState& TheRun();

}  // namespace plov
