/*
 * Keeps the pointer position and per-button release counts for the PC's mouse driver, fed by
 * terminal reports. Showing and hiding switch the terminal's reports through the send callback,
 * and Releases drains what Report has counted.
 */
#include "host/terminal_mouse.h"

#include "host/input_modes.h"

namespace host {

void TerminalMouse::GetInfo(uint8_t& type, uint8_t& irq) const {
  type = 4;  // a PS/2 mouse, on its own interrupt: no serial port shares it
  irq = 12;
}

void TerminalMouse::SetPosition(int x, int y) {
  x_ = x;
  y_ = y;
}

void TerminalMouse::ShowPointer() {
  if (shown_) return;
  shown_ = true;
  // Clicks counted before the pointer was shown are dropped.
  for (int& count : releases_) count = 0;
  if (send_) send_(kMouseOn);
}

void TerminalMouse::HidePointer() {
  if (!shown_) return;
  shown_ = false;
  if (send_) send_(kMouseOff);
}

int TerminalMouse::Releases(int button, int* x, int* y) {
  if (button < 0 || button > 2) return 0;
  int count = releases_[button];
  releases_[button] = 0;
  *x = releaseX_[button];
  *y = releaseY_[button];
  return count;
}

void TerminalMouse::Report(const MouseReport& report) {
  if (!shown_ || report.button < 0 || report.button > 2) return;
  // Terminal cells become 8-unit steps: column 10, row 3 give x 80, y 24.
  x_ = report.col * 8;
  y_ = report.row * 8;
  if (report.pressed) return;
  ++releases_[report.button];
  releaseX_[report.button] = x_;
  releaseY_[report.button] = y_;
}

}  // namespace host
