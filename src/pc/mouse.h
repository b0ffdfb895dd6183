#pragma once
// The mouse driver as int 33h shows it: whether one is installed (a vector
// that is not 0000:0000 and not a bare IRET), function 24h, which reports
// the mouse type and the IRQ the mouse uses, showing and hiding the pointer
// (functions 01h and 02h), moving it (04h) and the button releases since
// the last call (06h). Coordinates are the driver's text-mode ones, eight
// per character cell. The Linux host's driver is the terminal's mouse;
// tests model others.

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
  // Functions 01h and 02h: while the pointer is shown, buttons are seen.
  virtual void ShowPointer() {}
  virtual void HidePointer() {}
  // Function 06h: how often the button (0 left) was released since the last
  // call, and where the last release was.
  virtual int Releases(int button, int* x, int* y) {
    (void)button;
    (void)x;
    (void)y;
    return 0;
  }
};

}  // namespace pc
