#pragma once
// Every device the Linux host puts behind the virtual PC, in one object that
// main builds and that lives as long as the run: the terminal (screen,
// keyboard, mouse), the wall clock and the DOS file services from the start;
// the processor, the CMOS RAM on ports 70h/71h and drive C:, the lines
// behind COM1-COM4 and the printers behind LPT1-LPT3 once the run is sure
// to show the card. Taking
// the object down takes every device off the PC again.

#include <memory>
#include <string>
#include <vector>

#include "host/attach_inventory.h"
#include "host/dos_files.h"
#include "host/serial_ports.h"
#include "host/terminal.h"
#include "host/wall_clock.h"
#include "pc/ports.h"
#include "pc/printer_bios.h"

namespace pc {
class Pc;
}

namespace host {

class HostDevices {
 public:
  // Puts the terminal, the wall clock and the DOS file services on pc, and an
  // I/O port space with nothing on it yet.
  explicit HostDevices(pc::Pc& pc);
  ~HostDevices();
  HostDevices(const HostDevices&) = delete;
  HostDevices& operator=(const HostDevices&) = delete;

  // All of the devices below; returns what AttachPrinters returns.
  std::vector<std::string> AttachAll();

  // The processor, the CMOS RAM holding the host's memory size, drive C:.
  void AttachInventory();
  // COM1-COM4 named from the environment (PLOVCARD_COM1..4); a line is
  // opened only when the program opens its port.
  void AttachSerialPorts();
  // LPT1-LPT3 from the environment (PLOVCARD_LPT1..3). Returns one line for
  // each variable that could not be understood (that port has no printer).
  std::vector<std::string> AttachPrinters();

  Terminal& terminal() { return terminal_; }
  SerialPorts* serialPorts() { return serialPorts_.get(); }

 private:
  pc::Pc& pc_;
  Terminal terminal_;
  WallClock clock_;
  HostDosFiles files_;
  pc::PortSpace ports_;
  std::unique_ptr<HostInventory> inventory_;
  std::unique_ptr<SerialPorts> serialPorts_;
  std::unique_ptr<pc::PrinterBios> printers_;
};

}  // namespace host
