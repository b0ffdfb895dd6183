/*
 * Answers port I/O: a write to 70h stores the register index without bit 7, and 71h then reads or
 * writes that byte of the 128-byte RAM.
 */
#include "pc/cmos.h"

namespace pc {

uint8_t Cmos::In(uint16_t port) {
  if (port != kCmosDataPort) return 0xFF;
  ++portReads;
  return ram_[index_];
}

void Cmos::Out(uint16_t port, uint8_t value) {
  if (port == kCmosIndexPort) {
    ++portWrites;
    index_ = value & 0x7F;
  } else if (port == kCmosDataPort) {
    ++portWrites;
    ram_[index_] = value;
  }
}

void Cmos::SetExtendedMemoryKb(uint16_t kb) {
  ram_[kCmosExtendedLow] = static_cast<uint8_t>(kb & 0xFF);
  // Example: 15360 KB stores 00h at 30h and 3Ch at 31h.
  ram_[kCmosExtendedHigh] = static_cast<uint8_t>(kb >> 8);
}

}  // namespace pc
