#pragma once
// The real plovmodem on a pseudo-terminal of its own, stopped with SIGTERM.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace testing_pc {

struct ModemOptions {
  bool quiet = true;    // --quiet: no log of the modem dialogue
  std::string logPath;  // its standard error to this file; empty: ours
};

class ModemProcess {
 public:
  // Runs plovmodem --link linkPath [--quiet] args... and waits (up to five
  // seconds) for the link to appear or the program to end.
  ModemProcess(const std::string& linkPath, const std::vector<std::string>& args,
               const ModemOptions& options = {});
  ModemProcess(const ModemProcess&) = delete;
  ModemProcess& operator=(const ModemProcess&) = delete;

  // The link is there and the program runs.
  bool started() const { return started_; }
  pid_t pid() const { return child_.pid(); }
  // The exit status once it ends by itself (-1 after a signal).
  int Wait() { return child_.Wait(); }
  // SIGTERM, then waits: the exit status, or -1 when it died otherwise.
  int Stop() { return child_.Stop(); }

 private:
  ChildProcess child_;
  bool started_ = false;
};

}  // namespace testing_pc
