#pragma once
// Figures about a process or some of its threads, read from /proc: CPU
// time, voluntary context switches, peak memory.

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace bench {

// The thread ids of a process.
inline std::vector<pid_t> Threads(pid_t pid) {
  std::vector<pid_t> tids;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return tids;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') tids.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
  }
  closedir(dir);
  return tids;
}

// Voluntary context switches summed over the process's threads.
inline long VoluntarySwitches(pid_t pid) {
  long total = 0;
  for (pid_t tid : Threads(pid)) {
    std::istringstream status(testing_pc::ReadFileText("/proc/" + std::to_string(pid) + "/task/" +
                                                       std::to_string(tid) + "/status"));
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        total += std::atol(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    }
  }
  return total;
}

// CPU seconds a thread of a process has run (the scheduler's count, in
// nanoseconds).
inline double ThreadCpuSeconds(pid_t pid, pid_t tid) {
  std::istringstream in(testing_pc::ReadFileText("/proc/" + std::to_string(pid) + "/task/" +
                                                 std::to_string(tid) + "/schedstat"));
  unsigned long long ns = 0;
  in >> ns;
  return static_cast<double>(ns) / 1e9;
}

// CPU seconds of a whole process: the sum over the threads it has now
// (a thread that ended in between is not counted).
inline double ProcessCpuSeconds(pid_t pid) {
  double total = 0;
  for (pid_t tid : Threads(pid)) total += ThreadCpuSeconds(pid, tid);
  return total;
}

// CPU seconds of this process's threads but the ones named: what the code
// under measurement costs without the bench's own helpers (a feeder thread).
inline double CpuSecondsExcept(const std::set<pid_t>& left_out) {
  pid_t self = ::getpid();
  double total = 0;
  for (pid_t tid : Threads(self)) {
    if (left_out.count(tid) == 0) total += ThreadCpuSeconds(self, tid);
  }
  return total;
}

// Peak resident memory of a process in kB (-1 when it cannot be read).
inline long PeakKb(pid_t pid) {
  std::istringstream in(testing_pc::ReadFileText("/proc/" + std::to_string(pid) + "/status"));
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmHWM:") {
      in >> value;
      return value;
    }
    in.ignore(256, '\n');
  }
  return -1;
}

}  // namespace bench
