#pragma once
// A printer that is a file: every byte is appended to it (the file is
// created when missing). Each initialisation opens the file afresh; a file
// that was removed or cannot be written reports an I/O error, a full pipe a
// time-out.

#include <string>

#include "pc/printer_bios.h"
#include "posix/unique_fd.h"

namespace host {

class FilePrinterLink : public pc::PrinterLink {
 public:
  explicit FilePrinterLink(std::string path);

  uint8_t Init() override;
  uint8_t Status() override;
  uint8_t Write(uint8_t ch) override;

  const std::string& path() const { return path_; }

 private:
  bool Open();

  std::string path_;
  posix::UniqueFd fd_;
};

}  // namespace host
