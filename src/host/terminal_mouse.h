#pragma once
// The PC's mouse driver on the Linux host: the terminal's own mouse. Showing
// the pointer asks the terminal for SGR mouse reports, hiding it stops them;
// the reports the key reader finds come in as button releases. The terminal
// keeps its own pointer, so moving it only sets where the driver says it is.

#include <functional>

#include "host/key_reader.h"
#include "pc/mouse.h"

namespace host {

class TerminalMouse : public pc::MouseDriver {
 public:
  // send: writes a control string to the terminal.
  explicit TerminalMouse(std::function<void(const char*)> send) : send_(std::move(send)) {}

  void GetInfo(uint8_t& type, uint8_t& irq) const override;
  void SetPosition(int x, int y) override;
  void ShowPointer() override;
  void HidePointer() override;
  int Releases(int button, int* x, int* y) override;

  // A report from the terminal; ignored while the pointer is hidden.
  void Report(const MouseReport& report);
  bool shown() const { return shown_; }

 private:
  std::function<void(const char*)> send_;
  bool shown_ = false;
  int x_ = 0, y_ = 0;
  int releases_[3] = {};
  int releaseX_[3] = {}, releaseY_[3] = {};
};

}  // namespace host
