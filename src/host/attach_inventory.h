#pragma once
// The host's processor, CMOS RAM and disk services for the virtual PC.

#include <cstdint>

#include "host/host_cpu.h"
#include "host/host_disk.h"
#include "pc/cmos.h"

namespace pc {
class Pc;
class PortSpace;
}  // namespace pc

namespace host {

// The extended-memory count the BIOS would record for this much memory:
// kilobytes above the first megabyte, at most FFFFh (the 16-bit CMOS count
// saturates at a little under 65 MB).
uint16_t ExtendedKbForMemory(uint64_t totalBytes);

// The host's total memory in bytes (0 when it can't be had).
uint64_t HostMemoryBytes();

// The devices the inventory reads: the host's processor, a CMOS RAM holding
// the host's extended-memory count, and drive C:.
class HostInventory {
 public:
  HostInventory();
  HostInventory(const HostInventory&) = delete;
  HostInventory& operator=(const HostInventory&) = delete;

  // Puts the processor and drive C: on pc and the CMOS RAM on pc's port
  // space at 70h/71h (pc must have a port space). Detach takes them off.
  void Attach(pc::Pc& pc);
  void Detach(pc::Pc& pc);

 private:
  HostCpu cpu_;
  pc::Cmos cmos_;
  HostDisk disk_;
  pc::PortSpace* bus_ = nullptr;  // where the CMOS RAM was claimed
};

}  // namespace host
