#pragma once
// A printer link that answers from a script: each status query and each
// write takes the next scripted status byte, or the steady one when its
// script is empty. It keeps the bytes whose write it accepted (no error
// bit), the way a printer does.

#include <cstdint>
#include <deque>
#include <string>

#include "pc/printer_bios.h"

namespace testing_pc {

class ScriptedPrinter : public pc::PrinterLink {
 public:
  static constexpr uint8_t kReady = pc::kPrinterNotBusy | pc::kPrinterSelected;

  explicit ScriptedPrinter(uint8_t status = kReady) : steady(status) {}

  uint8_t Init() override {
    ++inits;
    return Next(initScript);
  }
  uint8_t Status() override {
    ++statusQueries;
    return Next(statusScript);
  }
  uint8_t Write(uint8_t ch) override {
    ++writes;
    uint8_t status = Next(writeScript);
    if ((status & 0x29) == 0) printed.push_back(static_cast<char>(ch));
    return status;
  }

  uint8_t steady;
  std::deque<uint8_t> initScript;
  std::deque<uint8_t> statusScript;
  std::deque<uint8_t> writeScript;
  std::string printed;
  int inits = 0;
  int statusQueries = 0;
  int writes = 0;

 private:
  uint8_t Next(std::deque<uint8_t>& script) {
    if (script.empty()) return steady;
    uint8_t status = script.front();
    script.pop_front();
    return status;
  }
};

}  // namespace testing_pc
