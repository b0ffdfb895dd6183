#pragma once
// CMOS RAM on the I/O bus of a test's PC: a port space of its own with the
// CMOS claimed at 70h/71h, put on the PC while this lives.

#include "pc/cmos.h"
#include "pc/pc.h"
#include "pc/ports.h"

namespace testing_pc {

class CmosOnBus {
 public:
  explicit CmosOnBus(pc::Pc& pc) : pc_(pc), ports_(pc) {
    ports_.Claim(pc::kCmosIndexPort, pc::kCmosPortCount, &cmos);
    pc_.ports = &ports_;
  }
  ~CmosOnBus() {
    if (pc_.ports == &ports_) pc_.ports = nullptr;
  }
  CmosOnBus(const CmosOnBus&) = delete;
  CmosOnBus& operator=(const CmosOnBus&) = delete;

  pc::Cmos cmos;

 private:
  pc::Pc& pc_;
  pc::PortSpace ports_;
};

}  // namespace testing_pc
