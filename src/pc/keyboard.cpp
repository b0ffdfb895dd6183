/*
 * Bounded FIFO of BIOS key codes: Push refuses new codes once full, and Pop returns the oldest
 * code or 0.
 */
#include "pc/keyboard.h"

namespace pc {

bool Keyboard::Push(uint16_t code) {
  if (queue_.size() >= kCapacity) return false;
  queue_.push_back(code);
  return true;
}

uint16_t Keyboard::Pop() {
  if (queue_.empty()) return 0;
  uint16_t code = queue_.front();
  queue_.pop_front();
  return code;
}

}  // namespace pc
