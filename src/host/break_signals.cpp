#include "host/break_signals.h"

#include <pthread.h>

namespace host {

void BreakSignalHold::Hold() {
  if (held_) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &savedInt_);
  sigaction(SIGQUIT, &ignore, &savedQuit_);
  sigset_t both;
  sigemptyset(&both);
  sigaddset(&both, SIGINT);
  sigaddset(&both, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &both, &savedMask_);
  held_ = true;
}

void BreakSignalHold::Release() {
  if (!held_) return;
  // Unblock while still ignoring, so that a signal held back during the
  // transmission is dropped instead of ending the program now.
  pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  sigaction(SIGINT, &savedInt_, nullptr);
  sigaction(SIGQUIT, &savedQuit_, nullptr);
  held_ = false;
}

}  // namespace host
