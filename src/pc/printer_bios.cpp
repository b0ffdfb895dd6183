/*
 * Keeps one optional PrinterLink per printer port and answers the BIOS printer calls through it. A
 * port out of range, or one with no link attached, answers kPrinterTimeOut.
 */
#include "pc/printer_bios.h"

#include <utility>

namespace pc {

void PrinterBios::Attach(int port, std::unique_ptr<PrinterLink> link) {
  if (port < 0 || port >= kPrinterPorts) return;
  // Moving a null link in detaches the port; a link it replaces is destroyed here.
  links_[port] = std::move(link);
}

PrinterLink* PrinterBios::link(int port) const {
  if (port < 0 || port >= kPrinterPorts) return nullptr;
  return links_[port].get();
}

uint16_t PrinterBios::EquipmentWord() const {
  uint16_t count = 0;
  for (const auto& l : links_) {
    if (l) ++count;
  }
  // The number of attached links goes in bits 14-15 of the equipment word, so two links give 2 <<
  // 14 = 8000h.
  return static_cast<uint16_t>(count << 14);
}

uint8_t PrinterBios::Write(int port, uint8_t ch) {
  PrinterLink* l = link(port);
  return l != nullptr ? l->Write(ch) : kPrinterTimeOut;
}

uint8_t PrinterBios::Init(int port) {
  PrinterLink* l = link(port);
  return l != nullptr ? l->Init() : kPrinterTimeOut;
}

uint8_t PrinterBios::Status(int port) {
  PrinterLink* l = link(port);
  return l != nullptr ? l->Status() : kPrinterTimeOut;
}

}  // namespace pc
