#pragma once
// A PC on the wall clock whose COM1 is the slave side of a pty; the bench
// plays the far end on the master side.

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "host/serial_ports.h"
#include "host/sleeping_platform.h"
#include "host/unique_fd.h"
#include "host/wall_clock.h"
#include "pc/pc.h"
#include "pc/ports.h"
#include "serial/com_port.h"
#include "serial/comm.h"

namespace bench {

struct PtyPc {
  pc::Pc machine;
  host::SleepingPlatform platform;
  host::WallClock clock;
  pc::ScopedPc scoped{machine};
  pc::PortSpace ports{machine};
  host::UniqueFd master, slave;
  std::unique_ptr<host::SerialPorts> com;

  PtyPc() {
    machine.platform = &platform;
    machine.clock = &clock;
    machine.ports = &ports;
    int m = -1, s = -1;
    char name[256];
    if (::openpty(&m, &s, name, nullptr, nullptr) != 0) {
      std::perror("openpty");
      std::exit(1);
    }
    master = host::UniqueFd(m);
    slave = host::UniqueFd(s);
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    plov::TheComm().rxLost = 0;
    com = std::make_unique<host::SerialPorts>(machine);
    if (!com->Attach(1, name)) {
      std::fprintf(stderr, "COM1: %s\n", com->problem(1).c_str());
      std::exit(1);
    }
    if (plov::OpenComPort("1", 38400, 'N', 8, 1) != 0) {
      std::fprintf(stderr, "COM1 does not open\n");
      std::exit(1);
    }
  }
  ~PtyPc() {
    plov::CommClose();
    com.reset();
  }
};

// Voluntary context switches summed over the process's threads.
inline long VoluntarySwitches(pid_t pid) {
  long total = 0;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        total += std::atol(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    }
  }
  closedir(dir);
  return total;
}

inline double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
