#pragma once
// The real plovmodem on a pseudo-terminal of its own, stopped with SIGTERM.

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_plov {

class ModemProcess {
 public:
  // Runs plovmodem --link linkPath with the given further arguments and
  // waits (up to five seconds) for the link to appear.
  ModemProcess(const std::string& linkPath, const std::vector<std::string>& args);
  ~ModemProcess();
  ModemProcess(const ModemProcess&) = delete;
  ModemProcess& operator=(const ModemProcess&) = delete;
  bool started() const { return started_; }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

}  // namespace testing_plov
