#pragma once
// The mouse driver as int 33h shows it: whether one is installed (a vector
// that is not 0000:0000 and not a bare IRET) and function 24h, which
// reports the mouse type and the IRQ the mouse uses. The host has no mouse
// driver (Pc::mouse stays null); tests model one.

#include <cstdint>

namespace pc {

class MouseDriver {
 public:
  virtual ~MouseDriver() = default;
  // False when the int 33h vector points at a bare IRET.
  virtual bool Present() const { return true; }
  // Function 24h: type in CH (4 = PS/2), IRQ in CL.
  virtual void GetInfo(uint8_t& type, uint8_t& irq) const = 0;
  // Function 04h: put the pointer at (x, y) in the driver's text-mode
  // coordinates, eight per character cell.
  virtual void SetPosition(int x, int y) {
    (void)x;
    (void)y;
  }
};

}  // namespace pc
