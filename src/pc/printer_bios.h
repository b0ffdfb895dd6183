#pragma once
// The BIOS printer services (int 17h: 0 print a character, 1 initialise the
// port, 2 read the status) and the printer count of the equipment word
// (int 11h, bits 14 and 15) for LPT1-LPT3.
//
// Each port is backed by a printer link: a file, a Linux printer device or
// a CUPS queue on the host, a scripted fake in tests. A port without a link
// is not counted in the equipment word and answers every service with a
// time-out, so nothing sent to it is ever taken for printed.

#include <array>
#include <cstdint>
#include <memory>

namespace pc {

// Bits of the printer status byte as int 17h returns it in AH.
inline constexpr uint8_t kPrinterTimeOut = 0x01;
inline constexpr uint8_t kPrinterIoError = 0x08;
inline constexpr uint8_t kPrinterSelected = 0x10;
inline constexpr uint8_t kPrinterOutOfPaper = 0x20;
inline constexpr uint8_t kPrinterAcknowledge = 0x40;
inline constexpr uint8_t kPrinterNotBusy = 0x80;

inline constexpr int kPrinterPorts = 3;

// A printer behind one port. Every call is bounded in time and returns the
// status byte after the service.
class PrinterLink {
 public:
  virtual ~PrinterLink() = default;
  virtual uint8_t Init() = 0;
  virtual uint8_t Status() = 0;
  virtual uint8_t Write(uint8_t ch) = 0;
};

class PrinterBios {
 public:
  // Puts a link behind port 0..2 (LPT1..LPT3); nullptr removes it.
  void Attach(int port, std::unique_ptr<PrinterLink> link);
  PrinterLink* link(int port) const;

  // int 11h: only the printer count (bits 14 and 15) is modelled.
  uint16_t EquipmentWord() const;

  // int 17h services 0, 1 and 2.
  uint8_t Write(int port, uint8_t ch);
  uint8_t Init(int port);
  uint8_t Status(int port);

 private:
  std::array<std::unique_ptr<PrinterLink>, kPrinterPorts> links_;
};

}  // namespace pc
