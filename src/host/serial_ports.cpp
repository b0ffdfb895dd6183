/*
 * Keeps a UART and its host line for each of COM1-COM4, and puts itself in as the connectors of
 * the PC's port set. Connect and Disconnect then open or close the lines whose base port matches.
 * Lines are named by SetLine or Attach; ComPortName gives a name from PLOVCARD_COMn, or else
 * /dev/ttyS(n-1).
 */
#include "host/serial_ports.h"

#include <cstdlib>

#include "pc/com_ports.h"

namespace host {

std::string ComPortName(int com) {
  std::string variable = "PLOVCARD_COM" + std::to_string(com);
  if (const char* value = std::getenv(variable.c_str())) return value;
  // Example: com 1 with PLOVCARD_COM1 unset gives "/dev/ttyS0".
  return "/dev/ttyS" + std::to_string(com - 1);
}

// previous_ is read before this object takes its place, so the destructor can put it back.
SerialPorts::SerialPorts(pc::Pc& pc) : ports_(*pc.ports), previous_(ports_.connectors()) {
  ports_.SetConnectors(this);
}

SerialPorts::~SerialPorts() {
  // The old connectors are put back only if nothing has replaced this object since.
  if (ports_.connectors() == this) ports_.SetConnectors(previous_);
  for (size_t i = 0; i < uarts_.size(); ++i) Detach(i);
}

void SerialPorts::Detach(size_t index) {
  // The thread is stopped first, so it no longer touches the UART once the UART is released and
  // destroyed.
  if (links_[index]) links_[index]->Stop();
  if (uarts_[index]) ports_.Release(uarts_[index].get());
  uarts_[index].reset();
  links_[index].reset();
}

void SerialPorts::SetLine(int com, const std::string& name) {
  if (com < 1 || com > 4) return;
  auto index = static_cast<size_t>(com - 1);
  Detach(index);
  names_[index] = name;
  problems_[index].clear();
}

bool SerialPorts::Attach(int com, const std::string& name) {
  if (com < 1 || com > 4) return false;
  SetLine(com, name);
  return Open(static_cast<size_t>(com - 1));
}

bool SerialPorts::Open(size_t index) {
  problems_[index].clear();
  if (names_[index].empty()) return false;
  std::string error;
  std::unique_ptr<FdSerialLink> link = FdSerialLink::Open(names_[index], error);
  if (!link) {
    problems_[index] = error;
    return false;
  }
  const pc::ComPortEntry& entry = pc::comPortTable[index];
  auto uart = std::make_unique<pc::Uart8250>(entry.basePort, entry.irq, ports_.pic(), *link);
  if (!ports_.Claim(entry.basePort, 8, uart.get())) {
    problems_[index] = "COM" + std::to_string(index + 1) + ": ports already taken";
    return false;
  }
  // The thread starts only after the claim has succeeded; on failure the link and UART are
  // destroyed unstarted.
  link->Start(*uart);
  links_[index] = std::move(link);
  uarts_[index] = std::move(uart);
  return true;
}

void SerialPorts::Connect(uint16_t basePort) {
  for (size_t i = 0; i < pc::comPortTable.size(); ++i) {
    // A line already open (attached ahead of the driver's open) is kept.
    if (pc::comPortTable[i].basePort == basePort && !uarts_[i]) Open(i);
  }
}

void SerialPorts::Disconnect(uint16_t basePort) {
  for (size_t i = 0; i < pc::comPortTable.size(); ++i) {
    if (pc::comPortTable[i].basePort == basePort) Detach(i);
  }
}

}  // namespace host
