/*
 * Wires the host's devices into the PC's pointer slots and takes them out again in a fixed order.
 * The terminal, clock, file services and port space are installed at construction. Inventory and
 * serial ports are created at most once each, and printers may be rebuilt.
 */
#include "host/host_devices.h"

#include "host/printers.h"
#include "pc/pc.h"

namespace host {

HostDevices::HostDevices(pc::Pc& pc) : pc_(pc), ports_(pc) {
  pc_.platform = &terminal_;
  pc_.mouse = terminal_.mouse();
  pc_.clock = &clock_;
  pc_.files = &files_;
  pc_.ports = &ports_;
}

HostDevices::~HostDevices() {
  // Each slot is cleared only while it still points at this object's device, so a device installed
  // there by other code stays.
  if (pc_.printers == printers_.get()) pc_.printers = nullptr;
  printers_.reset();
  // The lines' I/O threads stop before the port space they raise IRQs on.
  serialPorts_.reset();
  if (inventory_) inventory_->Detach(pc_);
  inventory_.reset();
  if (pc_.ports == &ports_) pc_.ports = nullptr;
  if (pc_.clock == &clock_) pc_.clock = nullptr;
  if (pc_.files == &files_) pc_.files = nullptr;
  if (pc_.mouse == terminal_.mouse()) pc_.mouse = nullptr;
  if (pc_.platform == &terminal_) pc_.platform = nullptr;
}

std::vector<std::string> HostDevices::AttachAll() {
  AttachInventory();
  AttachSerialPorts();
  return AttachPrinters();
}

void HostDevices::AttachInventory() {
  if (inventory_) return;
  inventory_ = std::make_unique<HostInventory>();
  inventory_->Attach(pc_);
}

void HostDevices::AttachSerialPorts() {
  if (serialPorts_) return;
  serialPorts_ = std::make_unique<SerialPorts>(pc_);
  for (int com = 1; com <= 4; ++com) serialPorts_->SetLine(com, ComPortName(com));
}

std::vector<std::string> HostDevices::AttachPrinters() {
  std::vector<std::string> problems;
  // The slot is cleared before the old printers are destroyed by the assignment, so the PC never
  // points at freed printers; it may end up null.
  if (pc_.printers == printers_.get()) pc_.printers = nullptr;
  printers_ = PrintersFromEnvironment(problems);
  pc_.printers = printers_.get();
  return problems;
}

}  // namespace host
