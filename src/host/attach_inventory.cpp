/*
 * Builds the host devices behind the virtual PC's inventory: the constructor turns host memory
 * into the CMOS extended-memory count, and Attach hands over the processor and disk and claims the
 * CMOS ports. Detach clears only pointers still aimed at its own devices.
 */
#include "host/attach_inventory.h"

#include <sys/sysinfo.h>

#include "pc/pc.h"
#include "pc/ports.h"

namespace host {

uint16_t ExtendedKbForMemory(uint64_t totalBytes) {
  const uint64_t kb = totalBytes / 1024;
  // A host of 1 MB or less gives 0; 2 MB gives 1024.
  if (kb <= 1024) return 0;
  const uint64_t extended = kb - 1024;
  return extended > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(extended);
}

uint64_t HostMemoryBytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

HostInventory::HostInventory() : disk_(DriveCDirectory()) {
  cmos_.SetExtendedMemoryKb(ExtendedKbForMemory(HostMemoryBytes()));
}

void HostInventory::Attach(pc::Pc& pc) {
  pc.cpu = &cpu_;
  pc.disk = &disk_;
  if (pc.ports->Claim(pc::kCmosIndexPort, pc::kCmosPortCount, &cmos_)) bus_ = pc.ports;
}

void HostInventory::Detach(pc::Pc& pc) {
  if (pc.cpu == &cpu_) pc.cpu = nullptr;
  if (pc.disk == &disk_) pc.disk = nullptr;
  if (bus_ != nullptr) bus_->Release(&cmos_);
  bus_ = nullptr;
}

}  // namespace host
