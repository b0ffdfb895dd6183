/*
 * Drives one run of the card. RunProgram reads the options, names the data, text and settings
 * files in the card directory, clears files that killed runs left, and loads the counters before
 * any screen opens. The counters decide the course: a finished card ends the run at once, and
 * three declines bring the last-chance prompt. A decline leaves through ExitProgram, while an
 * acceptance goes on to delivery. Every step shares the run object that TheRun returns.
 */
#include "driver/program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "card/record.h"
#include "driver/card_directory.h"
#include "driver/delivery.h"
#include "driver/options.h"
#include "driver/paths.h"
#include "driver/profile.h"
#include "driver/run_state.h"
#include "driver/settings_file.h"
#include "driver/unique_name.h"
#include "kit/kit.h"
#include "pc/dos_files.h"
#include "pc/scoped_impl.h"
#include "screens/invitations.h"
#include "screens/screen.h"

namespace plov {

namespace {

void ReadCounters() {
  RunState& run = TheRun();
  char value[kStampValueSize] = {};
  RunCounters& c = run.counters;
  // Counters start at zero, so a missing stamp or a short value leaves the rest 0. For example, "4
  // 0 2" gives runs 4, done 0 and declines 2, while "5" gives 5 0 0.
  c = RunCounters{};
  if (ReadStamp(run.settingsPath.c_str(), "counts", value) == kStampNotFound) return;
  int numbers[3] = {0, 0, 0};
  std::sscanf(value, "%d %d %d", &numbers[0], &numbers[1], &numbers[2]);
  c.runCount = static_cast<int16_t>(numbers[0]);
  c.doneCount = static_cast<int16_t>(numbers[1]);
  c.declineCount = static_cast<int16_t>(numbers[2]);
}

void ReadProductName() {
  RunState& run = TheRun();
  char value[kStampValueSize] = {};
  ReadStamp(run.settingsPath.c_str(), "name", value);
  // An empty name falls back to the settings file in the current directory, which is tried only
  // when the card directory is another one.
  if (value[0] == '\0' && !run.cardDirectory.empty()) ReadStamp("PLOVCARD.INI", "name", value);
  if (value[0] != '\0') ThePublisher().productName.Set(value);  // first 30 characters
}

// "PLOV", two capitals, a point and three capitals: the card data files'
// names (UniqueName's from "PLOVXXXXXX").
bool IsCardDataName(const char* name) {
  if (std::strlen(name) != 10 || std::strncmp(name, "PLOV", 4) != 0) return false;
  for (int i = 4; i < 10; ++i) {
    bool ok = i == 6 ? name[i] == '.' : (name[i] >= 'A' && name[i] <= 'Z');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int RemoveStaleCardDataFiles(const std::string& directory) {
  return pc::RemoveUnlockedFiles(directory, IsCardDataName);
}

void HoldCardDataFile(RunState& run) {
  // Any earlier lock is closed first, so a second call still holds just one handle.
  pc::CloseHandle(run.dataFileLock);
  run.dataFileLock = pc::LockFile(run.dataFilePath.c_str());
  pc::SetWorkFile(run.dataFilePath);
}

RunState& TheRun() {
  return pc::Scoped<RunState>::Current();
}

void SaveSettings() {
  RunState& run = TheRun();
  char counts[24];
  std::snprintf(counts, sizeof counts, "%d %d %d", run.counters.runCount, run.counters.doneCount,
                run.counters.declineCount);
  WriteStamp(run.settingsPath.c_str(), "counts", counts);
  WriteStamp(run.settingsPath.c_str(), "name", ThePublisher().productName.c_str());
}

int ExitProgram() {
  RunState& run = TheRun();
  SaveSettings();
  ScreenStop();
  // Settings are saved before the screen stops. The data file's lock is released only after the
  // file is removed.
  if (run.deleteCardText) std::remove(run.textFilePath.c_str());
  if (!run.dataFilePath.empty()) std::remove(run.dataFilePath.c_str());
  pc::SetWorkFile("");
  pc::CloseHandle(run.dataFileLock);
  run.dataFileLock = -1;
  return 0;
}

int RunProgram(int argc, const char* const* argv, const std::function<void()>& attachDevices) {
  RunState& run = TheRun();
  run = RunState{};
  std::string error;
  switch (ReadOptions(argc, argv, run, &error)) {
    case OptionsOutcome::kUsageShown:
      return 0;
    case OptionsOutcome::kTestFileMissing:
      return 1;
    case OptionsOutcome::kBadArguments:
      std::fprintf(stderr, "plovcard: %s\n", error.c_str());
      return 2;
    case OptionsOutcome::kRun:
      break;
  }
  if (!run.testMode) {
    // Card data files of runs that were killed outright go first.
    RemoveStaleCardDataFiles(run.cardDirectory);
    // Cleanup runs before the search, so names left by killed runs are reused. An empty result
    // leaves dataFilePath empty, and ExitProgram then removes no data file.
    std::string name = UniqueName(run.cardDirectory, "PLOVXXXXXX");
    run.dataFilePath = name.empty() ? std::string() : JoinPath(run.cardDirectory, name);
  }
  run.textFilePath = JoinPath(run.cardDirectory, "PLOVCARD.TXT");
  run.settingsPath = JoinPath(run.cardDirectory, "PLOVCARD.INI");

  // Copies of the settings file that a killed run left behind go first.
  RemoveStaleProfileCopies(run.settingsPath.c_str());
  ReadCounters();
  // Once doneCount is set, every later run ends here with code 0, before anything is checked,
  // counted or shown.
  if (run.counters.doneCount != 0) return 0;
  // A directory the card can't write in would lose the typed card and every
  // count: it is found out before the screen opens, with nothing written.
  if (std::string problem = CardDirectoryProblem(run.cardDirectory); !problem.empty()) {
    std::fprintf(stderr, "plovcard: %s\n", problem.c_str());
    return 2;
  }
  // The increment reaches the file only through SaveSettings.
  ++run.counters.runCount;
  ReadProductName();

  if (attachDevices) attachDevices();
  // A screen that cannot start ends the run with nothing written.
  if (int failed = ScreenStart(); failed != 0) return failed;
  ShowTitleBanner();

  int answer;
  // From the fourth offer on, the last-chance prompt replaces the invitation and doneCount is set
  // whatever the answer, so a decline here saves doneCount 1 and ends all later runs early.
  if (run.counters.declineCount < 3) {
    answer = AskRegisterNow();
  } else {
    answer = AskLastChance();
    run.counters.doneCount = 1;
  }
  if (answer != 1) {
    kit::CloseWindow();  // the title banner
    ++run.counters.declineCount;
    return ExitProgram();
  }
  return DeliverRegistration(run);
}

void BuildDialNumber(const char* prefix, char* out, int outSize) {
  static constexpr const char* kTestPrefix = "52938";
  std::string number;
  // An empty prefix dials the receiver number alone. A prefix that starts with the five test
  // digits dials only what follows them. Any other prefix is joined to the receiver number by a
  // comma, so "9" gives "9," and the number. The result is cut to outSize - 1 characters.
  if (prefix[0] == '\0') {
    number = kReceiverNumber;
  } else if (std::strncmp(prefix, kTestPrefix, 5) == 0) {
    number = prefix + 5;
  } else {
    number = std::string(prefix) + "," + kReceiverNumber;
  }
  std::snprintf(out, static_cast<size_t>(outSize), "%s", number.c_str());
}

}  // namespace plov

template class pc::Scoped<plov::RunState>;
