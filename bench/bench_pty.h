#pragma once
// A PC on the wall clock whose COM1 is the slave side of a pty; the bench
// plays the far end on the master side.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/serial_ports.h"
#include "host/sleeping_platform.h"
#include "host/wall_clock.h"
#include "pc/pc.h"
#include "pc/ports.h"
#include "posix/unique_fd.h"
#include "process_figures.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "support/pty_pair.h"

namespace bench {

struct PtyPc {
  pc::Pc machine;
  host::SleepingPlatform platform;
  host::WallClock clock;
  pc::ScopedPc scoped{machine};
  pc::PortSpace ports{machine};
  testing_pc::PtyPair pty;
  posix::UniqueFd& master = pty.master;
  std::unique_ptr<host::SerialPorts> com;

  PtyPc() {
    machine.platform = &platform;
    machine.clock = &clock;
    machine.ports = &ports;
    if (!pty.valid()) {
      std::perror("openpty");
      std::exit(1);
    }
    plov::TheComm().rxLost = 0;
    com = std::make_unique<host::SerialPorts>(machine);
    if (!com->Attach(1, pty.path)) {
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

inline double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
