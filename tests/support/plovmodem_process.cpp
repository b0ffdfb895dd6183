#include "support/plovmodem_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern "C" char** environ;

namespace testing_plov {

ModemProcess::ModemProcess(const std::string& linkPath, const std::vector<std::string>& args) {
  std::string program = std::string(PLOV_BIN_DIR) + "/plovmodem";
  std::vector<std::string> all = {program, "--link", linkPath, "--quiet"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    return;
  }
  for (int i = 0; i < 250 && !started_; ++i) {
    started_ = std::filesystem::exists(linkPath);
    if (!started_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ModemProcess::~ModemProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace testing_plov
