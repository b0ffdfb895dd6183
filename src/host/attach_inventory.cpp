#include "host/attach_inventory.h"

#include <sys/sysinfo.h>

#include "host/host_cpu.h"
#include "host/host_disk.h"
#include "pc/cmos.h"
#include "pc/pc.h"

namespace host {

uint16_t ExtendedKbForMemory(uint64_t totalBytes) {
  const uint64_t kb = totalBytes / 1024;
  if (kb <= 1024) return 0;
  const uint64_t extended = kb - 1024;
  return extended > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(extended);
}

uint64_t HostMemoryBytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

void AttachInventory(pc::Pc& pc) {
  static HostCpu cpu;
  static pc::Cmos cmos = [] {
    pc::Cmos filled;
    filled.SetExtendedMemoryKb(ExtendedKbForMemory(HostMemoryBytes()));
    return filled;
  }();
  static HostDisk disk(DriveCDirectory());
  pc.cpu = &cpu;
  pc.cmos = &cmos;
  pc.disk = &disk;
}

}  // namespace host
