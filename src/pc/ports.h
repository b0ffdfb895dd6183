#pragma once
// The PC's I/O port space: inb/outb reach whichever device has claimed the
// port. Ports nobody claimed behave like an empty bus: reads give FFh and
// writes vanish. The 8259 interrupt controller is part of every PC, so the
// port space carries one; other devices (UARTs, CMOS) claim their ports.

#include <cstdint>
#include <mutex>
#include <vector>

#include "pc/pic.h"
#include "pc/serial_link.h"

namespace pc {

class Pc;

// A device on the I/O bus. In and Out may be called from the main line and
// from interrupt handlers on I/O threads; devices do their own locking.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;
};

class PortSpace {
 public:
  explicit PortSpace(Pc& pc);
  PortSpace(const PortSpace&) = delete;
  PortSpace& operator=(const PortSpace&) = delete;

  // Gives ports first .. first + count - 1 to device; false (and nothing
  // claimed) when any of them already belongs to another device.
  bool Claim(uint16_t first, uint16_t count, PortDevice* device);
  // Takes back every port of device.
  void Release(PortDevice* device);

  uint8_t inb(uint16_t port);
  void outb(uint16_t port, uint8_t value);

  Pic8259& pic() { return pic_; }

  // What connects the lines behind the COM ports (none: the ports keep
  // whatever devices were claimed for them).
  void SetConnectors(SerialConnectors* connectors);
  SerialConnectors* connectors();

 private:
  struct Range {
    uint16_t first;
    uint16_t count;
    PortDevice* device;
  };
  PortDevice* Find(uint16_t port);

  std::mutex mutex_;
  std::vector<Range> ranges_;
  Pic8259 pic_;
  SerialConnectors* connectors_ = nullptr;
};

// inb/outb on ThePc(); a PC without a port space answers FFh.
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);

// The serial driver's open and close of the COM port at basePort, passed
// to the connectors of ThePc()'s port space. Call them with interrupts
// enabled: disconnecting waits for the line's I/O to stop.
void ConnectSerialLine(uint16_t basePort);
void DisconnectSerialLine(uint16_t basePort);

}  // namespace pc
