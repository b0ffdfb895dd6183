#include "pc/pic.h"

#include "pc/pc.h"

namespace pc {

namespace {

// Clears the highest-priority (lowest-numbered) bit that is in service.
uint8_t ClearHighest(uint8_t isr) {
  for (int bit = 0; bit < 8; ++bit) {
    if (isr & (1u << bit)) return static_cast<uint8_t>(isr & ~(1u << bit));
  }
  return isr;
}

}  // namespace

uint8_t Pic8259::In(uint16_t port) {
  switch (port) {
    case kMasterMask:
      return masks_[0];
    case kSlaveMask:
      return masks_[1];
    case kMasterCommand:
      return inService_[0];
    case kSlaveCommand:
      return inService_[1];
    default:
      return 0xFF;
  }
}

void Pic8259::Out(uint16_t port, uint8_t value) {
  std::lock_guard<std::recursive_mutex> lock(pc_.interruptLock());
  switch (port) {
    case kMasterMask:
      masks_[0] = value;
      break;
    case kSlaveMask:
      masks_[1] = value;
      break;
    case kMasterCommand:
    case kSlaveCommand: {
      int chip = port == kMasterCommand ? 0 : 1;
      // Only the non-specific end of interrupt is modelled; the BIOS has
      // done the initialisation words long before the program runs.
      if (value == kEoi) {
        inService_[chip] = ClearHighest(inService_[chip]);
        ++eois_[chip];
      }
      break;
    }
    default:
      break;
  }
}

bool Pic8259::Raise(int irq) {
  if (irq < 0 || irq > 15) return false;
  bool ran = false;
  {
    std::lock_guard<std::recursive_mutex> lock(pc_.interruptLock());
    int chip = irq < 8 ? 0 : 1;
    uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
    bool masked = (masks_[chip] & bit) != 0;
    // Slave interrupts come through the cascade line, IRQ 2.
    if (chip == 1 && (masks_[0] & 0x04)) masked = true;
    if (masked || (inService_[chip] & bit)) return false;
    Vector handler = pc_.GetVector(VectorOf(irq));
    if (handler == nullptr) return false;
    inService_[chip] = static_cast<uint8_t>(inService_[chip] | bit);
    if (chip == 1) inService_[0] = static_cast<uint8_t>(inService_[0] | 0x04);
    handler();
    ran = true;
  }
  if (pc_.platform != nullptr) pc_.platform->Wake();
  return ran;
}

}  // namespace pc
