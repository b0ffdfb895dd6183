#pragma once
// An 8250/16450 UART as the serial driver sees it through the port space:
// receive buffer and transmit holding register, divisor latch behind DLAB,
// interrupt enable and identification, line and modem control, line and
// modem status, scratch. Its line side is a SerialLink.
//
// Received bytes wait in a bounded queue behind the receive buffer register.
// While received-data interrupts are off the UART behaves like the real
// one-byte register (a new byte overruns the old one), so bytes that came in
// before a driver took the port do not pile up.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "pc/ports.h"
#include "pc/serial_link.h"

namespace pc {

class Uart8250 : public PortDevice {
 public:
  static constexpr size_t kQueueCapacity = 4096;

  // Register offsets from the base port.
  enum : uint16_t {
    kData = 0,
    kIer = 1,
    kIir = 2,
    kLcr = 3,
    kMcr = 4,
    kLsr = 5,
    kMsr = 6,
    kScr = 7
  };

  // A UART at base whose interrupt output drives irq on pic.
  Uart8250(uint16_t base, int irq, Pic8259& pic, SerialLink& link);

  uint16_t base() const { return base_; }
  int irq() const { return irq_; }

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // Line side. Receive takes bytes off the line and returns how many it
  // accepted (the rest must be offered again later); RxRoom says how many it
  // would take now.
  size_t Receive(const uint8_t* data, size_t n);
  size_t RxRoom();
  // The byte in the transmit holding register has gone onto the line.
  void TransmitterEmpty();
  bool TransmitterBusy();
  // Raises the IRQ when an enabled interrupt is pending and OUT2 lets the
  // interrupt through. Called by the line side after each event, never
  // while the program holds the interrupt lock on the same thread.
  void Service();

  // Register contents for tests and host links.
  uint16_t divisor();
  uint8_t lineControl();
  uint8_t modemControl();
  uint8_t interruptEnable();

 private:
  // Interrupt identification value for the current state (bit 0 set: none).
  uint8_t Identify() const;

  const uint16_t base_;
  const int irq_;
  Pic8259& pic_;
  SerialLink& link_;

  std::mutex mutex_;
  std::deque<uint8_t> rx_;
  uint8_t lastRx_ = 0;
  uint8_t dll_ = 0x0C, dlm_ = 0;
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
  bool overrun_ = false;
  bool thrEmpty_ = true;
  bool thrInterrupt_ = false;  // a transmit-empty interrupt is pending
  uint8_t msrLines_ = 0x30;    // CTS and DSR on
  uint8_t msrDelta_ = 0;
};

}  // namespace pc
