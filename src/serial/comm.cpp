#include "serial/comm.h"

#include <algorithm>

#include "pc/ports.h"
#include "pc/scoped_impl.h"

namespace plov {

namespace {

constexpr uint16_t kPicMaster = 0x21;
constexpr uint16_t kPicSlave = 0xA1;
constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kBreak = 0x40;

uint16_t MaskPort(uint16_t irq) {
  return irq < 8 ? kPicMaster : kPicSlave;
}
uint8_t MaskBit(uint16_t irq) {
  return static_cast<uint8_t>(1u << (irq & 7));
}

// Sends the byte at the transmit ring's tail; the caller has checked that
// the ring is not empty and holds interrupts off.
void SendOneByte(CommState& s) {
  s.txCount.fetch_sub(1);
  pc::outb(s.rbr, s.txRing[s.txTail]);
  s.txTail = static_cast<uint16_t>((s.txTail + 1) % kTxRingSize);
}

// Stores one received byte. A full ring drops its oldest unread byte, so
// what the main line reads stays in the order it arrived.
void TakeOneByte(CommState& s) {
  s.rxRing[s.rxHead] = pc::inb(s.rbr);
  s.rxHead = static_cast<uint16_t>((s.rxHead + 1) % kRxRingSize);
  if (s.rxCount.load() < kRxRingSize) {
    s.rxCount.fetch_add(1);
  } else {
    s.rxTail = s.rxHead;
    s.rxLost.fetch_add(1);
  }
}

}  // namespace

CommState& TheComm() {
  return pc::Scoped<CommState>::Current();
}

int CommOpen(uint16_t basePort, uint16_t irq) {
  CommState& s = TheComm();
  if (s.basePort != 0) CommClose();

  // The line behind the port is connected for this open only: whatever is
  // plugged in now is what the probe finds.
  pc::ConnectSerialLine(basePort);
  pc::outb(static_cast<uint16_t>(basePort + 3), kUartProbe);
  if (pc::inb(static_cast<uint16_t>(basePort + 3)) != kUartProbe) {
    pc::DisconnectSerialLine(basePort);
    return -1;
  }

  pc::Pc& machine = pc::ThePc();
  {
    pc::InterruptsOff cli(machine);
    s.basePort = basePort;
    s.irq = irq & 15;
    s.rbr = basePort;
    s.ier = static_cast<uint16_t>(basePort + 1);
    s.iir = static_cast<uint16_t>(basePort + 2);
    s.lcr = static_cast<uint16_t>(basePort + 3);
    s.mcr = static_cast<uint16_t>(basePort + 4);
    s.lsr = static_cast<uint16_t>(basePort + 5);
    s.msr = static_cast<uint16_t>(basePort + 6);
    s.divisor = 12;
    s.parity = 0;
    s.dataBits = 3;
    s.stopBits = 0;
    s.rxHead = s.rxTail = 0;
    s.rxCount = 0;
    s.txHead = s.txTail = 0;
    s.txCount = 0;
    s.vector = s.irq < 8 ? static_cast<uint16_t>(s.irq + 8) : static_cast<uint16_t>(s.irq + 0x68);
  }
  s.savedVector = machine.GetVector(static_cast<uint8_t>(s.vector));
  {
    pc::InterruptsOff cli(machine);
    machine.SetVector(static_cast<uint8_t>(s.vector), CommInterrupt);
    uint16_t maskPort = MaskPort(s.irq);
    pc::outb(maskPort, static_cast<uint8_t>(pc::inb(maskPort) & ~MaskBit(s.irq)));
    pc::outb(s.ier, kCommIer);
    pc::inb(s.iir);
    pc::outb(s.iir, 0xC0);
    pc::outb(s.mcr, kCommMcr);
  }
  pc::inb(s.rbr);
  pc::inb(s.iir);
  pc::inb(s.lsr);
  pc::inb(s.msr);
  return 0;
}

void CommClose() {
  CommState& s = TheComm();
  if (s.basePort == 0) return;
  pc::Pc& machine = pc::ThePc();
  const uint16_t basePort = s.basePort;
  {
    pc::InterruptsOff cli(machine);
    pc::outb(s.lcr, 0);
    pc::inb(s.rbr);
    pc::inb(s.msr);
    pc::inb(s.lsr);
    pc::outb(s.mcr, 0);
    pc::outb(s.ier, 0);
    pc::inb(s.iir);
    pc::outb(s.iir, 0);
    uint16_t maskPort = MaskPort(s.irq);
    pc::outb(maskPort, static_cast<uint8_t>(pc::inb(maskPort) | MaskBit(s.irq)));
    uint8_t vector = static_cast<uint8_t>(s.vector);
    s.basePort = 0;
    s.irq = 0;
    s.vector = 0;
    machine.SetVector(vector, s.savedVector);
  }
  // Outside the interrupts-off section: letting go of the line waits for its
  // I/O, which may be waiting to run the handler.
  pc::DisconnectSerialLine(basePort);
}

namespace {

// Loads the divisor latch (DLAB set, break off) and then sets the line
// control register to lcr; the caller holds interrupts off.
void LoadDivisor(const CommState& s, uint16_t divisor, uint8_t lcr) {
  pc::outb(s.lcr, static_cast<uint8_t>((pc::inb(s.lcr) | kDlab) & ~kBreak));
  pc::outb(s.rbr, static_cast<uint8_t>(divisor & 0xFF));
  pc::outb(s.ier, static_cast<uint8_t>(divisor >> 8));
  pc::outb(s.lcr, static_cast<uint8_t>(lcr & 0x3F));
}

}  // namespace

void CommSetLine(uint16_t divisor, uint8_t parity, uint8_t dataBits, uint8_t stopBits) {
  CommState& s = TheComm();
  if (s.basePort == 0) return;
  pc::InterruptsOff cli(pc::ThePc());
  LoadDivisor(s, divisor, static_cast<uint8_t>(parity | dataBits | stopBits));
  s.divisor = divisor;
  s.parity = parity;
  s.dataBits = dataBits;
  s.stopBits = stopBits;
}

void CommSetRate(uint16_t divisor) {
  CommState& s = TheComm();
  if (s.basePort == 0) return;
  pc::InterruptsOff cli(pc::ThePc());
  LoadDivisor(s, divisor, pc::inb(s.lcr));  // the line's format stays
  s.divisor = divisor;
}

int CommRxCount() {
  return TheComm().rxCount.load(std::memory_order_relaxed);
}

int CommReadString(uint8_t* buffer, int n) {
  CommState& s = TheComm();
  if (s.rxCount.load() == 0 || n <= 0) return 0;
  pc::InterruptsOff cli(pc::ThePc());
  n = std::min<int>(n, s.rxCount.load());
  for (int i = 0; i < n; ++i) {
    buffer[i] = s.rxRing[s.rxTail];
    s.rxTail = static_cast<uint16_t>((s.rxTail + 1) % kRxRingSize);
  }
  s.rxCount.fetch_sub(static_cast<uint16_t>(n));
  return n;
}

int CommReadChar() {
  uint8_t c = 0;
  CommReadString(&c, 1);
  return c;
}

int CommWriteString(const uint8_t* buffer, int n) {
  CommState& s = TheComm();
  if (s.txCount.load() >= kTxQueueLimit || n <= 0) return 0;
  pc::InterruptsOff cli(pc::ThePc());
  n = std::min<int>(n, kTxRingSize - s.txCount.load());
  for (int i = 0; i < n; ++i) {
    s.txRing[s.txHead] = buffer[i];
    s.txHead = static_cast<uint16_t>((s.txHead + 1) % kTxRingSize);
  }
  // An empty ring means the handler has nothing in flight: start sending.
  if (s.txCount.fetch_add(static_cast<uint16_t>(n)) == 0 && s.basePort != 0) SendOneByte(s);
  return n;
}

int CommWriteChar(uint8_t c) {
  CommWriteString(&c, 1);
  return 0;
}

int CommSetDtr(int on) {
  CommState& s = TheComm();
  if (s.basePort == 0) return 0;
  uint8_t mcr = pc::inb(s.mcr);
  pc::outb(s.mcr, static_cast<uint8_t>(on ? (mcr | 1) & 0x0B : mcr & 0x0A));
  return 0;
}

void CommInterrupt() {
  CommState& s = TheComm();
  int taken = 0;
  for (;;) {
    uint8_t id = pc::inb(s.iir);
    if (id & 1) break;
    switch ((id & 7) >> 1) {
      case 2:
        TakeOneByte(s);
        ++taken;
        while ((pc::inb(s.lsr) & 1) && taken < kRxBurst) {
          TakeOneByte(s);
          ++taken;
        }
        break;
      case 1:
        if (s.txCount.load() != 0) SendOneByte(s);
        break;
      case 0:
        pc::inb(s.msr);
        break;
      default:
        pc::inb(s.lsr);
        break;
    }
  }
  pc::outb(0x20, 0x20);
  if (s.irq >= 8) pc::outb(0xA0, 0x20);
}

}  // namespace plov

template class pc::Scoped<plov::CommState>;
