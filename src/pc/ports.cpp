/*
 * Routes inb and outb to the devices that claimed port ranges. Ports 20h-21h and A0h-A1h always go
 * to the built-in 8259, ahead of any claimed range. A port nobody claimed reads FFh and ignores
 * writes. The range list and the serial connectors are guarded by one mutex, and each lookup holds
 * it only while it searches. The free functions reach the port space through ThePc().
 */
#include "pc/ports.h"

#include "pc/pc.h"

namespace pc {

namespace {

// The 8259's ports: one device object that forwards to the controller.

bool Overlaps(uint16_t a, uint16_t na, uint16_t b, uint16_t nb) {
  // Half-open ranges [a, a+na) and [b, b+nb). The sums are computed as int, so a range ending at
  // FFFFh does not wrap.
  return a < b + nb && b < a + na;
}

}  // namespace

PortSpace::PortSpace(Pc& pc) : pic_(pc) {
  // The port & FFFEh test in inb and outb relies on each mask port being one above its command
  // port.
  static_assert(Pic8259::kMasterMask == Pic8259::kMasterCommand + 1);
}

bool PortSpace::Claim(uint16_t first, uint16_t count, PortDevice* device) {
  // Rejects a null device, an empty range, and ranges running past FFFFh: first FFF0h with count
  // 20h reaches 10010h and is refused.
  if (device == nullptr || count == 0 || uint32_t{first} + count > 0x10000) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // The controller's ports can never be claimed.
  if (Overlaps(first, count, Pic8259::kMasterCommand, 2) ||
      Overlaps(first, count, Pic8259::kSlaveCommand, 2)) {
    return false;
  }
  for (const Range& r : ranges_) {
    if (Overlaps(first, count, r.first, r.count)) return false;
  }
  ranges_.push_back({first, count, device});
  return true;
}

void PortSpace::Release(PortDevice* device) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
}

PortDevice* PortSpace::Find(uint16_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Range& r : ranges_) {
    // The subtraction is done in int, so a port below first gives a negative result and never
    // matches.
    if (port >= r.first && port - r.first < r.count) return r.device;
  }
  return nullptr;
}

uint8_t PortSpace::inb(uint16_t port) {
  // Masking bit 0 maps 21h to 20h and A1h to A0h, so both ports of each chip go to the controller.
  if ((port & 0xFFFE) == Pic8259::kMasterCommand || (port & 0xFFFE) == Pic8259::kSlaveCommand) {
    return pic_.In(port);
  }
  PortDevice* device = Find(port);
  return device != nullptr ? device->In(port) : 0xFF;
}

void PortSpace::outb(uint16_t port, uint8_t value) {
  if ((port & 0xFFFE) == Pic8259::kMasterCommand || (port & 0xFFFE) == Pic8259::kSlaveCommand) {
    pic_.Out(port, value);
    return;
  }
  if (PortDevice* device = Find(port)) device->Out(port, value);
}

void PortSpace::SetConnectors(SerialConnectors* connectors) {
  std::lock_guard<std::mutex> lock(mutex_);
  connectors_ = connectors;
}

SerialConnectors* PortSpace::connectors() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connectors_;
}

uint8_t inb(uint16_t port) {
  PortSpace* ports = ThePc().ports;
  return ports != nullptr ? ports->inb(port) : 0xFF;
}

void outb(uint16_t port, uint8_t value) {
  if (PortSpace* ports = ThePc().ports) ports->outb(port, value);
}

void ConnectSerialLine(uint16_t basePort) {
  PortSpace* ports = ThePc().ports;
  // The connectors pointer is read under the port-space mutex, but Connect runs after the lock is
  // released.
  if (SerialConnectors* c = ports != nullptr ? ports->connectors() : nullptr) c->Connect(basePort);
}

void DisconnectSerialLine(uint16_t basePort) {
  PortSpace* ports = ThePc().ports;
  if (SerialConnectors* c = ports != nullptr ? ports->connectors() : nullptr)
    c->Disconnect(basePort);
}

}  // namespace pc
