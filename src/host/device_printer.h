#pragma once
// A printer on a Linux printer device (/dev/lpN, /dev/usb/lpN). The status
// comes from the LPGETSTATUS ioctl; writes never block: a busy printer
// answers with a time-out and the caller tries again.

#include <string>

#include "pc/printer_bios.h"
#include "posix/unique_fd.h"

namespace host {

// The int 17h status byte for a parallel status register as LPGETSTATUS
// returns it (time-out bit clear).
uint8_t BiosStatusFromLp(int lpStatus);

class DevicePrinterLink : public pc::PrinterLink {
 public:
  explicit DevicePrinterLink(std::string path);

  uint8_t Init() override;
  uint8_t Status() override;
  uint8_t Write(uint8_t ch) override;

 private:
  bool Open();

  std::string path_;
  posix::UniqueFd fd_;
};

}  // namespace host
