#pragma once
// What stands behind a UART's connector: a host serial line, a TCP
// connection or, in tests, a scripted modem. The UART calls these from
// whichever thread touched its registers; the link answers by calling the
// UART's line-side operations (Receive, TransmitterEmpty, Service).

#include <cstdint>

namespace pc {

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
