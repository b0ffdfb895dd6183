#include "inventory/memory.h"

#include "pc/cmos.h"
#include "pc/pc.h"

namespace plov {

namespace {

// Ports 70h/71h of the PC; without CMOS RAM the bus reads FFh.
void CmosOut(uint16_t port, uint8_t value) {
  if (pc::Cmos* cmos = pc::ThePc().cmos) cmos->Out(port, value);
}

uint8_t CmosIn(uint16_t port) {
  pc::Cmos* cmos = pc::ThePc().cmos;
  return cmos != nullptr ? cmos->In(port) : 0xFF;
}

}  // namespace

uint16_t ExtendedMemoryKb() {
  CmosOut(pc::kCmosIndexPort, pc::kCmosExtendedLow);
  const uint8_t low = CmosIn(pc::kCmosDataPort);
  CmosOut(pc::kCmosIndexPort, pc::kCmosExtendedHigh);
  const uint8_t high = CmosIn(pc::kCmosDataPort);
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
