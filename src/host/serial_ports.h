#pragma once
// The program's COM ports on the host: COM1-COM4 from PLOVCARD_COM1 ..
// PLOVCARD_COM4 (a terminal device path or tcp:HOST:PORT; default
// /dev/ttyS0 .. /dev/ttyS3; an empty value leaves the port out). A port
// whose line can't be opened (missing, not a terminal, in use, refused)
// gets no UART: its registers read FFh and the driver finds nothing there.

#include <array>
#include <memory>
#include <string>

#include "host/serial_link.h"
#include "pc/pc.h"
#include "pc/ports.h"
#include "pc/uart.h"

namespace host {

class SerialPorts {
 public:
  explicit SerialPorts(pc::Pc& pc);
  ~SerialPorts();
  SerialPorts(const SerialPorts&) = delete;
  SerialPorts& operator=(const SerialPorts&) = delete;

  // Opens the line of COM port com (1-4) from name and puts a UART there.
  bool Attach(int com, const std::string& name);
  bool present(int com) const { return uarts_[static_cast<size_t>(com - 1)] != nullptr; }
  // Why a port has no UART (empty when it has one or was left out).
  const std::string& problem(int com) const { return problems_[static_cast<size_t>(com - 1)]; }
  // Stops every line's I/O thread (also done at exit for ports still alive).
  void StopLines();

 private:
  void Detach(size_t index);
  pc::PortSpace& ports_;
  std::array<std::unique_ptr<FdSerialLink>, 4> links_;
  std::array<std::unique_ptr<pc::Uart8250>, 4> uarts_;
  std::array<std::string, 4> problems_;
};

// The line name for COM port com from the environment.
std::string ComPortName(int com);
// Sets up COM1-COM4 on pc from the environment; keep the result for the run.
std::unique_ptr<SerialPorts> AttachSerialPorts(pc::Pc& pc);

// The port space of pc, created for the rest of the program when pc has
// none yet. Devices of the host (UARTs, CMOS) claim their ports on it.
pc::PortSpace& EnsurePortSpace(pc::Pc& pc);

}  // namespace host
