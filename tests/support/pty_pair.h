#pragma once
// A pseudo-terminal pair for a serial port test or benchmark: the program
// under test opens the slave by its path, the test plays the far end on the
// master (non-blocking). And the count of descriptors this process has open,
// to show that nothing leaks.

#include <fcntl.h>
#include <pty.h>

#include <filesystem>
#include <string>

#include "posix/unique_fd.h"

namespace testing_pc {

struct PtyPair {
  posix::UniqueFd master, slave;
  std::string path;  // the slave's
  PtyPair() {
    int m = -1, s = -1;
    char name[256];
    if (::openpty(&m, &s, name, nullptr, nullptr) != 0) return;
    master = posix::UniqueFd(m);
    slave = posix::UniqueFd(s);
    path = name;
    ::fcntl(m, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
  }
  bool valid() const { return master.valid(); }
};

// Descriptors this process has open.
inline int OpenDescriptorCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

}  // namespace testing_pc
