#pragma once
// The interrupt-driven UART driver: one 8250/16450 at a time, a receive ring
// that the interrupt handler fills and a transmit ring that it empties. The
// main line only touches the rings, never waits on the UART.

#include <array>
#include <atomic>
#include <cstdint>

#include "pc/pc.h"
#include "pc/scoped.h"

namespace plov {

inline constexpr int kRxRingSize = 2304;
inline constexpr int kTxRingSize = 2100;
// New data is accepted only while fewer bytes than this are queued.
inline constexpr int kTxQueueLimit = 2036;
// Received bytes taken in one interrupt before the identification register
// is looked at again.
inline constexpr int kRxBurst = 64;

// Interrupt enable: received data, transmit holding register empty, modem
// status. Modem control: DTR, RTS and OUT2.
inline constexpr uint8_t kCommIer = 0x0B;
inline constexpr uint8_t kCommMcr = 0x0B;
// Written to line control to see whether a UART answers at a base port.
inline constexpr uint8_t kUartProbe = 0x3B;

// The driver's whole state: the port and its registers, the vector it took
// and the two rings it shares with its interrupt handler.
struct CommState {
  uint16_t basePort = 0;  // 0 while no port is open
  uint16_t irq = 0;
  uint16_t vector = 0;
  pc::Vector savedVector = nullptr;
  uint16_t rbr = 0, ier = 0, iir = 0, lcr = 0, mcr = 0, lsr = 0, msr = 0;
  uint16_t divisor = 12;
  uint8_t parity = 0, dataBits = 3, stopBits = 0;

  std::array<uint8_t, kRxRingSize> rxRing{};
  uint16_t rxHead = 0, rxTail = 0;
  std::atomic<uint16_t> rxCount{0};
  // Bytes dropped because the ring was full (for diagnostics and figures).
  std::atomic<uint32_t> rxLost{0};

  std::array<uint8_t, kTxRingSize> txRing{};
  uint16_t txHead = 0, txTail = 0;
  std::atomic<uint16_t> txCount{0};
};

// The process-wide driver state (or the one a test installed).
CommState& TheComm();

// Makes a CommState the process-wide one while this object lives.
using ScopedCommState = pc::Scoped<CommState>;

int CommOpen(uint16_t basePort, uint16_t irq);
void CommClose();
void CommSetLine(uint16_t divisor, uint8_t parity, uint8_t dataBits, uint8_t stopBits);
void CommSetRate(uint16_t divisor);
int CommRxCount();
int CommReadString(uint8_t* buffer, int n);
int CommReadChar();
int CommWriteString(const uint8_t* buffer, int n);
int CommWriteChar(uint8_t c);
int CommSetDtr(int on);
// The UART interrupt handler, installed on the port's vector by CommOpen.
void CommInterrupt();

}  // namespace plov
