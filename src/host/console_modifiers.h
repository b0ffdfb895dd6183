#pragma once
// The Linux text console can say which modifiers are held right now
// (TIOCLINUX subcode 6, and the Caps Lock state from KDGKBLED); on any other
// terminal the query fails and nothing is known.

#include <cstdint>

namespace host {

class ConsoleModifiers {
 public:
  // Whether the descriptor is a Linux console that answers the query.
  bool Open(int fd);
  bool available() const { return fd_ >= 0; }
  // The modifiers held now as BIOS shift-flag bits; false when unknown.
  bool Read(uint8_t* flags) const;

  // The console's shift-state bits (Shift 1, AltGr 2, Ctrl 4, Alt 8) and
  // Caps Lock as BIOS shift-flag bits.
  static uint8_t ToBiosFlags(int shiftState, bool capsLock);

 private:
  int fd_ = -1;
};

}  // namespace host
