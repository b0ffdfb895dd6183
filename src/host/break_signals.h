#pragma once
// Holding off the terminal's interrupt and quit signals (Ctrl+C, Ctrl+\)
// while a transmission owns the program: they are ignored and blocked, and
// afterwards the dispositions and the signal mask are put back as they were.

#include <signal.h>

namespace host {

class BreakSignalHold {
 public:
  // Ignores and blocks SIGINT and SIGQUIT. A second Hold without a Release
  // does nothing.
  void Hold();
  // Puts back what Hold found. A signal that came while held is dropped.
  void Release();
  bool held() const { return held_; }

 private:
  bool held_ = false;
  struct sigaction savedInt_ {};
  struct sigaction savedQuit_ {};
  sigset_t savedMask_{};
};

}  // namespace host
