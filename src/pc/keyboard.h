#pragma once
// The BIOS keyboard: a queue of key codes (scan code x 256 + character) and
// the shift-flags byte of the BIOS data area.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc {

// Bits of the shift-flags byte (BIOS data area 40:17h).
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;
inline constexpr uint8_t kCapsLock = 0x40;

class Keyboard {
 public:
  // The BIOS buffer holds 15 keys; a terminal paste may deliver more at once,
  // so this queue is larger but still bounded: keys past the limit are
  // dropped (the PC would beep).
  static constexpr size_t kCapacity = 256;

  bool Push(uint16_t code);
  bool Waiting() const { return !queue_.empty(); }
  // Next key, or 0 when none is waiting.
  uint16_t Pop();
  void Flush() { queue_.clear(); }
  size_t size() const { return queue_.size(); }

  uint8_t shiftFlags = 0;

 private:
  std::deque<uint16_t> queue_;
};

}  // namespace pc
