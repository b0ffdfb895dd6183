#pragma once
// What stands behind a UART's connector: a host serial line, a TCP
// connection or, in tests, a scripted modem. The UART calls these from
// whichever thread touched its registers; the link answers by calling the
// UART's line-side operations (Receive, TransmitterEmpty, Service).

#include <cstdint>

namespace pc {

// The cables behind the COM connectors. The serial driver connects the line
// behind a port when it opens the port and disconnects it when it closes
// the port, so a modem plugged in (or started) since the last open is
// found, and one that went away is missed at the next open rather than
// forever. A line that cannot be connected leaves the port empty: its
// registers read FFh and the driver's probe finds no UART there.
class SerialConnectors {
 public:
  virtual ~SerialConnectors() = default;
  virtual void Connect(uint16_t basePort) = 0;
  virtual void Disconnect(uint16_t basePort) = 0;
};

class SerialLink {
 public:
  virtual ~SerialLink() = default;
  // The program wrote a byte to the transmit holding register.
  virtual void Transmit(uint8_t byte) = 0;
  // The divisor latch or the line control register changed.
  virtual void SetLine(uint16_t /*divisor*/, uint8_t /*lineControl*/) {}
  // The modem control register changed (bit 0 DTR, bit 1 RTS).
  virtual void SetModemControl(uint8_t /*modemControl*/) {}
};

}  // namespace pc
