#pragma once
// The CMOS configuration memory, a device on the I/O bus at ports 70h
// (index) and 71h (data): 128 bytes, bit 7 of an index write being the NMI
// mask rather than part of the index. The BIOS keeps the extended-memory
// size in kilobytes at 30h (low byte) and 31h (high byte).

#include <array>
#include <cstdint>

#include "pc/ports.h"

namespace pc {

inline constexpr uint16_t kCmosIndexPort = 0x70;
inline constexpr uint16_t kCmosDataPort = 0x71;
inline constexpr uint16_t kCmosPortCount = 2;
inline constexpr uint8_t kCmosExtendedLow = 0x30;
inline constexpr uint8_t kCmosExtendedHigh = 0x31;

class Cmos : public PortDevice {
 public:
  // Port access: 70h selects the register, 71h reads or writes it. Other
  // ports read FFh and ignore writes.
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // Direct access for whoever fills the memory (the BIOS set-up of the host).
  uint8_t Get(uint8_t index) const { return ram_[index & 0x7F]; }
  void Set(uint8_t index, uint8_t value) { ram_[index & 0x7F] = value; }
  // The extended-memory count at 30h/31h.
  void SetExtendedMemoryKb(uint16_t kb);

  // Port operations so far; lets a test see that a reading went through 70h/71h.
  int portWrites = 0;
  int portReads = 0;

 private:
  std::array<uint8_t, 128> ram_{};
  uint8_t index_ = 0;
};

}  // namespace pc
