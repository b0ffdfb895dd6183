#pragma once
// The two cascaded 8259 interrupt controllers of the AT: mask registers at
// 21h/A1h, end-of-interrupt commands at 20h/A0h, and delivery of a raised
// IRQ to the handler on its vector (IRQ + 8, or IRQ + 70h for IRQ 8-15).

#include <array>
#include <atomic>
#include <cstdint>

namespace pc {

class Pc;

class Pic8259 {
 public:
  static constexpr uint16_t kMasterCommand = 0x20;
  static constexpr uint16_t kMasterMask = 0x21;
  static constexpr uint16_t kSlaveCommand = 0xA0;
  static constexpr uint16_t kSlaveMask = 0xA1;
  static constexpr uint8_t kEoi = 0x20;

  explicit Pic8259(Pc& pc) : pc_(pc) {}

  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // A device raises its IRQ line. When the IRQ is unmasked, not already in
  // service and a handler is installed, the handler runs here, on the
  // caller's thread, with interrupts off (under the PC's interrupt lock);
  // afterwards a sleeping Idle is woken. Returns whether a handler ran.
  bool Raise(int irq);

  uint8_t mask(int chip) const { return masks_[chip]; }
  int eoiCount(int chip) const { return eois_[chip]; }

  static uint8_t VectorOf(int irq) {
    return static_cast<uint8_t>(irq < 8 ? irq + 8 : irq - 8 + 0x70);
  }

 private:
  Pc& pc_;
  // As the BIOS leaves them: timer, keyboard, cascade and floppy on; the
  // serial and printer lines masked until a driver takes them.
  std::array<std::atomic<uint8_t>, 2> masks_{0xB8, 0xFF};
  std::array<std::atomic<uint8_t>, 2> inService_{0, 0};
  std::array<std::atomic<int>, 2> eois_{0, 0};
};

}  // namespace pc
