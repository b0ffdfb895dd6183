/*
 * Emulates the UART's register file behind one mutex shared by the program side (In, Out) and the
 * line side (Receive, RxRoom, TransmitterEmpty, Service). Program reads and writes only change
 * state and call the link. The IRQ is raised solely from Service, which tests the same Identify
 * result that IIR reads.
 */
#include "pc/uart.h"

#include <algorithm>

namespace pc {

namespace {
constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kOut2 = 0x08;
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrOverrun = 0x02;
constexpr uint8_t kLsrThrEmpty = 0x20;
constexpr uint8_t kLsrTxEmpty = 0x40;
}  // namespace

Uart8250::Uart8250(uint16_t base, int irq, Pic8259& pic, SerialLink& link)
    : base_(base), irq_(irq), pic_(pic), link_(link) {}

uint8_t Uart8250::Identify() const {
  // Highest priority first: overrun 06h, then received data 04h, then transmit empty 02h, then
  // modem status 00h; 01h means none is pending.
  if ((ier_ & 0x04) && overrun_) return 0x06;
  if ((ier_ & 0x01) && !rx_.empty()) return 0x04;
  if ((ier_ & 0x02) && thrInterrupt_) return 0x02;
  if ((ier_ & 0x08) && msrDelta_) return 0x00;
  return 0x01;
}

uint8_t Uart8250::In(uint16_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (static_cast<uint16_t>(port - base_)) {
    case kData:
      if (lcr_ & kDlab) return dll_;
      if (!rx_.empty()) {
        lastRx_ = rx_.front();
        rx_.pop_front();
      }
      // With the queue empty, a read returns the last byte again.
      return lastRx_;
    case kIer:
      return (lcr_ & kDlab) ? dlm_ : ier_;
    case kIir: {
      uint8_t id = Identify();
      // Reading the identification answers a transmit-empty interrupt.
      if (id == 0x02) thrInterrupt_ = false;
      return id;
    }
    case kLcr:
      return lcr_;
    case kMcr:
      return mcr_;
    case kLsr: {
      uint8_t lsr = rx_.empty() ? 0 : kLsrDataReady;
      if (overrun_) lsr |= kLsrOverrun;
      if (thrEmpty_) lsr |= kLsrThrEmpty | kLsrTxEmpty;
      // Reading LSR reports an overrun once and then clears it.
      overrun_ = false;
      return lsr;
    }
    case kMsr: {
      uint8_t msr = static_cast<uint8_t>(msrLines_ | msrDelta_);
      msrDelta_ = 0;
      return msr;
    }
    case kScr:
      return scr_;
    default:
      return 0xFF;
  }
}

void Uart8250::Out(uint16_t port, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (static_cast<uint16_t>(port - base_)) {
    case kData:
      if (lcr_ & kDlab) {
        dll_ = value;
        return;
      }
      thrEmpty_ = false;
      thrInterrupt_ = false;
      // This call runs with mutex_ held, so the link must not call back into this UART from inside
      // Transmit on the same thread. The register stays full until TransmitterEmpty.
      link_.Transmit(value);
      return;
    case kIer:
      if (lcr_ & kDlab) {
        dlm_ = value;
        return;
      }
      // Enabling the transmit-empty interrupt with the register empty
      // raises it at once, as on the 8250.
      if ((value & 0x02) && !(ier_ & 0x02) && thrEmpty_) thrInterrupt_ = true;
      ier_ = value & 0x0F;
      return;
    case kIir:
      return;  // FIFO control: a 16450 has no FIFO
    case kLcr:
      lcr_ = value;
      // The link hears the divisor only here, so a divisor written under DLAB reaches it when LCR
      // is next written.
      link_.SetLine(static_cast<uint16_t>(dlm_ << 8 | dll_), lcr_);
      return;
    case kMcr:
      mcr_ = value & 0x1F;
      link_.SetModemControl(mcr_);
      return;
    case kScr:
      scr_ = value;
      return;
    default:
      return;
  }
}

size_t Uart8250::Receive(const uint8_t* data, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Example: three bytes arrive with rx_ empty. The second and third each displace the one before,
  // leaving only the third with overrun_ set, and all three count as accepted.
  if (!(ier_ & 0x01)) {
    // Nobody takes the bytes: the one-byte register is overrun.
    for (size_t i = 0; i < n; ++i) {
      if (!rx_.empty()) {
        overrun_ = true;
        rx_.clear();
      }
      rx_.push_back(data[i]);
    }
    return n;
  }
  // With 4090 bytes queued and 10 offered, 6 are taken.
  size_t take = std::min(n, kQueueCapacity - rx_.size());
  rx_.insert(rx_.end(), data, data + take);
  return take;
}

size_t Uart8250::RxRoom() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!(ier_ & 0x01)) return kQueueCapacity;
  return kQueueCapacity - rx_.size();
}

void Uart8250::TransmitterEmpty() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A repeated call does not raise a second transmit-empty interrupt.
  if (thrEmpty_) return;
  thrEmpty_ = true;
  thrInterrupt_ = true;
}

bool Uart8250::TransmitterBusy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !thrEmpty_;
}

void Uart8250::Service() {
  bool pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending = (mcr_ & kOut2) && Identify() != 0x01;
  }
  // The PIC is raised after mutex_ is released, so the UART lock is never held while it runs.
  if (pending) pic_.Raise(irq_);
}

uint16_t Uart8250::divisor() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint16_t>(dlm_ << 8 | dll_);
}

uint8_t Uart8250::lineControl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lcr_;
}

uint8_t Uart8250::modemControl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mcr_;
}

uint8_t Uart8250::interruptEnable() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ier_;
}

}  // namespace pc
