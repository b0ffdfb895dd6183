// The settings file under writes and kills: what one write costs with and
// without the flush to the disk, and what SIGKILLs at random moments of
// writes leave behind (a lost or empty file, copies that the next start
// has to remove).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "card/disk_sync.h"
#include "driver/profile.h"
#include "driver/settings_file.h"
#include "pc/pc.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace {

namespace fs = std::filesystem;

int NoSync(int) {
  return 0;
}

double MicrosecondsPerWrite(const std::string& ini, int writes) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < writes; ++i)
    plov::WriteStamp(ini.c_str(), "counts", i % 2 ? "1 0 1" : "2 0 2");
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / writes;
}

struct KillFigures {
  int lost = 0;       // no settings file, or one without the value
  int copies = 0;     // copies found after the kill
  int remaining = 0;  // copies still there after the next start's clean-up
};

// Kills a child writing the settings file over and over, kills times; with
// fresh set, every round starts without a settings file (its first write).
KillFigures KillLoop(const fs::path& dir, int kills, bool fresh, std::mt19937& random) {
  KillFigures f;
  const std::string ini = (dir / "PLOVCARD.INI").string();
  for (int k = 0; k < kills; ++k) {
    if (fresh) fs::remove(ini);
    pid_t child = fork();
    if (child == 0) {
      for (int i = 0;; ++i) plov::WriteStamp(ini.c_str(), "counts", i % 2 ? "1 0 1" : "2 0 2");
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, fresh ? 400 : 3000)(random));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    char value[plov::kStampValueSize];
    // A first write killed before it renamed leaves no file: that is not a loss.
    if (fs::exists(ini) && plov::ReadStamp(ini.c_str(), "counts", value) != 0) ++f.lost;
    if (!fresh && !fs::exists(ini)) ++f.lost;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().filename().string().rfind("PLOVIN", 0) == 0) ++f.copies;
    }
    plov::RemoveStaleProfileCopies(ini.c_str());
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().filename().string().rfind("PLOVIN", 0) == 0) ++f.remaining;
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  pc::ThePc().files = &testing_pc::TestDosFiles();
  int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
  testing_pc::TempDir tempDir;
  const fs::path& dir = tempDir.path();
  const std::string ini = (dir / "PLOVCARD.INI").string();

  plov::WriteStamp(ini.c_str(), "counts", "0 0 0");
  double synced = MicrosecondsPerWrite(ini, 200);
  plov::SetSyncFunction(NoSync);
  double unsynced = MicrosecondsPerWrite(ini, 200);
  plov::SetSyncFunction(nullptr);
  std::printf("settings write: %.0f us with the flush to the disk, %.0f us without\n", synced,
              unsynced);

  std::mt19937 random(12345);
  KillFigures later = KillLoop(dir, kills, false, random);
  std::printf(
      "%d kills during rewrites: %d lost, %d copies found after a kill, %d left after the "
      "next start\n",
      kills, later.lost, later.copies, later.remaining);
  KillFigures first = KillLoop(dir, kills / 3, true, random);
  std::printf("%d kills during first writes: %d empty or broken files, %d copies found, %d left\n",
              kills / 3, first.lost, first.copies, first.remaining);
  return later.lost + first.lost + later.remaining + first.remaining == 0 ? 0 : 1;
}
