#include "inventory/memory.h"

#include "pc/cmos.h"
#include "pc/ports.h"

namespace plov {

// Through ports 70h/71h; a PC without CMOS RAM there reads FFh from the bus.
uint16_t ExtendedMemoryKb() {
  pc::outb(pc::kCmosIndexPort, pc::kCmosExtendedLow);
  const uint8_t low = pc::inb(pc::kCmosDataPort);
  pc::outb(pc::kCmosIndexPort, pc::kCmosExtendedHigh);
  const uint8_t high = pc::inb(pc::kCmosDataPort);
  return static_cast<uint16_t>(high * 256 + low);
}

int MemoryMbFromReading(uint16_t extendedKb) {
  return extendedKb / 1000 + 1;
}

int MemoryMbPreset() {
  uint16_t reading = ExtendedMemoryKb();
  if (reading == 0) reading = ExtendedMemoryKb();
  return MemoryMbFromReading(reading);
}

}  // namespace plov
