#pragma once
// The program's COM ports on the host: COM1-COM4 from PLOVCARD_COM1 ..
// PLOVCARD_COM4 (a terminal device path or tcp:HOST:PORT; default
// /dev/ttyS0 .. /dev/ttyS3; an empty value leaves the port out).
//
// The line behind a port is opened each time the serial driver opens the
// port and closed when the driver closes it, as a modem cable would be
// plugged in for the call: a device that appears while the program runs is
// used at the next open, one that goes away is missed at the next open, and
// the line's exclusive lock is held only while the port is open. A port
// whose line can't be opened (missing, not a terminal, in use, refused) has
// no UART for that open: its registers read FFh and the driver finds
// nothing there.

#include <array>
#include <memory>
#include <string>

#include "host/serial_link.h"
#include "pc/pc.h"
#include "pc/ports.h"
#include "pc/serial_link.h"
#include "pc/uart.h"

namespace host {

class SerialPorts : public pc::SerialConnectors {
 public:
  // Becomes the connectors of pc's port space while it lives; pc must have
  // a port space.
  explicit SerialPorts(pc::Pc& pc);
  ~SerialPorts() override;
  SerialPorts(const SerialPorts&) = delete;
  SerialPorts& operator=(const SerialPorts&) = delete;

  // Names the line behind COM port com (1-4); it is opened at the driver's
  // next open of the port.
  void SetLine(int com, const std::string& name);
  // Names the line and opens it now, putting a UART on the port until the
  // driver closes the port; false (see problem) when it can't be opened.
  bool Attach(int com, const std::string& name);
  bool present(int com) const { return uarts_[static_cast<size_t>(com - 1)] != nullptr; }
  // Why the last open of a port's line failed (empty when it did not).
  const std::string& problem(int com) const { return problems_[static_cast<size_t>(com - 1)]; }

  // The driver opens and closes the port at basePort.
  void Connect(uint16_t basePort) override;
  void Disconnect(uint16_t basePort) override;

 private:
  bool Open(size_t index);
  void Detach(size_t index);
  pc::PortSpace& ports_;
  pc::SerialConnectors* previous_;
  std::array<std::string, 4> names_;
  std::array<std::unique_ptr<FdSerialLink>, 4> links_;
  std::array<std::unique_ptr<pc::Uart8250>, 4> uarts_;
  std::array<std::string, 4> problems_;
};

// The line name for COM port com from the environment.
std::string ComPortName(int com);

}  // namespace host
