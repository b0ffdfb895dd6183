/*
 * Reads which modifiers are held on a Linux text console as BIOS shift-flag bits. Open keeps the
 * descriptor only if the shift-state query answers; Read asks again on each call and adds Caps
 * Lock from the keyboard LEDs.
 */
#include "host/console_modifiers.h"

#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <sys/ioctl.h>

#include "pc/keyboard.h"

namespace host {

namespace {
int QueryShiftState(int fd) {
  char arg = TIOCL_GETSHIFTSTATE;
  if (ioctl(fd, TIOCLINUX, &arg) != 0) return -1;
  return static_cast<unsigned char>(arg);
}
}  // namespace

bool ConsoleModifiers::Open(int fd) {
  fd_ = QueryShiftState(fd) >= 0 ? fd : -1;
  return fd_ >= 0;
}

bool ConsoleModifiers::Read(uint8_t* flags) const {
  if (fd_ < 0) return false;
  int state = QueryShiftState(fd_);
  if (state < 0) return false;
  char leds = 0;
  // A failed LED query counts as Caps Lock off rather than as a failed read.
  bool caps = ioctl(fd_, KDGKBLED, &leds) == 0 && (leds & K_CAPSLOCK) != 0;
  *flags = ToBiosFlags(state, caps);
  return true;
}

uint8_t ConsoleModifiers::ToBiosFlags(int shiftState, bool capsLock) {
  uint8_t flags = 0;
  // Shift sets only the left-shift bit; AltGr is not mapped.
  if (shiftState & (1 << KG_SHIFT)) flags |= pc::kLeftShift;
  if (shiftState & (1 << KG_CTRL)) flags |= pc::kCtrl;
  if (shiftState & (1 << KG_ALT)) flags |= pc::kAlt;
  if (capsLock) flags |= pc::kCapsLock;
  return flags;
}

}  // namespace host
