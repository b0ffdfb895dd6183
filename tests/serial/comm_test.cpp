/*
 * Tests the interrupt-driven serial driver on a simulated PC. SerialRig gives it UARTs, a PIC and
 * lines, with a UART only on the COM numbers listed when a list is given. CommOpen hooks the IRQ's
 * vector, unmasks the IRQ and programs the UART; CommClose gives back the old vector, masks the
 * IRQ and clears the UART registers. Writes send the first byte at once and queue the rest for
 * transmit interrupts. One interrupt drains every waiting byte into a receive ring that drops its
 * oldest bytes when full, and TheComm exposes the driver's state for the checks.
 */
#include "serial/comm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "pc/ports.h"
#include "serial/com_port.h"
#include "support/fake_line.h"

namespace {

using testing_pc::SerialRig;

// A distinct handler, so a test can see whether close put the earlier vector back.
void OtherHandler() {}

std::string ReadAll() {
  // The buffer is sized to the bytes waiting, then cut to the count CommReadString returns.
  std::string text(static_cast<size_t>(plov::CommRxCount()), '\0');
  int n =
      plov::CommReadString(reinterpret_cast<uint8_t*>(text.data()), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  // The values run 0, 1, 2 and so on, wrapping past 255 as uint8_t.
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// Only COM1 has a UART, so opening 0x2F8 fails and basePort stays 0. The close that follows leaves
// the master mask and all 256 vectors as they were.
TEST(CommOpen, WithoutUartFailsAndLeavesMaskAndVectorsAlone) {
  SerialRig rig({1});
  uint8_t master = rig.pic().mask(0);
  EXPECT_EQ(plov::CommOpen(0x2F8, 3), -1);
  EXPECT_EQ(plov::TheComm().basePort, 0);
  plov::CommClose();
  EXPECT_EQ(rig.pic().mask(0), master);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(rig.fake.pc.GetVector(static_cast<uint8_t>(v)), nullptr);
}

// Records the driver's connects (+) and disconnects (-) of the lines behind
// the ports, and whether interrupts were off at the time: a disconnect waits
// for the line's I/O thread, which may itself be waiting to run the handler.
class RecordingConnectors : public pc::SerialConnectors {
 public:
  // The recorder registers itself with the ports and unregisters in its destructor, so the ports
  // never keep a pointer to it after the test.
  explicit RecordingConnectors(pc::Pc& pc) : pc_(pc) { pc.ports->SetConnectors(this); }
  ~RecordingConnectors() override { pc_.ports->SetConnectors(nullptr); }
  void Connect(uint16_t basePort) override { Note('+', basePort); }
  void Disconnect(uint16_t basePort) override { Note('-', basePort); }
  std::vector<std::string> calls;

 private:
  void Note(char what, uint16_t basePort) {
    bool interruptsOn = false;
    // Another thread probes the interrupt lock. If it can take the lock, nobody held it and
    // interrupts were on; otherwise the call is marked (cli).
    std::thread([&] {
      interruptsOn = pc_.interruptLock().try_lock();
      if (interruptsOn) pc_.interruptLock().unlock();
    }).join();
    char text[32];
    std::snprintf(text, sizeof text, "%c%X%s", what, basePort, interruptsOn ? "" : " (cli)");
    calls.push_back(text);
  }
  pc::Pc& pc_;
};

// The second open disconnects COM1 first, then connects COM2 and disconnects it when no UART
// answers. The bare close records nothing, and no entry carries (cli).
TEST(CommOpen, ConnectsTheLineForEachOpenAndDisconnectsItAtClose) {
  SerialRig rig({1});
  RecordingConnectors lines(rig.fake.pc);
  EXPECT_EQ(plov::CommOpen(0x3F8, 4), 0);
  EXPECT_EQ(plov::CommOpen(0x2F8, 3), -1);  // COM1 is closed first; no UART on COM2
  plov::CommClose();                        // nothing open: nothing to let go
  EXPECT_EQ(plov::CommOpen(0x3F8, 4), 0);
  plov::CommClose();
  EXPECT_EQ(lines.calls,
            (std::vector<std::string>{"+3F8", "-3F8", "+2F8", "-2F8", "+3F8", "-3F8"}));
}

// IRQ 4 uses vector 0x0C and bit 0x10 of the master mask. IER 0x0B enables receive, transmit-empty
// and modem-status interrupts, and MCR 0x0B sets DTR, RTS and OUT2.
TEST(CommOpen, HooksTheVectorUnmasksTheIrqAndCloseUndoesIt) {
  SerialRig rig;
  rig.fake.pc.SetVector(0x0C, OtherHandler);
  uint8_t master = rig.pic().mask(0);
  ASSERT_EQ(plov::CommOpen(0x3F8, 4), 0);
  EXPECT_EQ(rig.fake.pc.GetVector(0x0C), plov::CommInterrupt);
  EXPECT_EQ(rig.pic().mask(0), master & ~0x10);
  EXPECT_EQ(rig.uart(1).interruptEnable(), 0x0B);
  EXPECT_EQ(rig.uart(1).modemControl(), 0x0B);

  // Close masks IRQ 4 whatever its bit was before the open, and zeroes IER, MCR and LCR.
  plov::CommClose();
  EXPECT_EQ(rig.fake.pc.GetVector(0x0C), OtherHandler);
  EXPECT_EQ(rig.pic().mask(0), master | 0x10);
  EXPECT_EQ(rig.uart(1).interruptEnable(), 0);
  EXPECT_EQ(rig.uart(1).modemControl(), 0);
  EXPECT_EQ(rig.uart(1).lineControl(), 0);
}

// Opening COM2 over COM1 closes COM1 completely: its vector comes back, IRQ 4 is masked and its
// MCR is zeroed. Only then are IRQ 3 and vector 0x0B taken.
TEST(CommOpen, WhileOpenClosesTheOldPortFirst) {
  SerialRig rig;
  rig.fake.pc.SetVector(0x0C, OtherHandler);
  ASSERT_EQ(plov::CommOpen(0x3F8, 4), 0);
  ASSERT_EQ(plov::CommOpen(0x2F8, 3), 0);
  EXPECT_EQ(rig.fake.pc.GetVector(0x0C), OtherHandler);
  EXPECT_NE(rig.pic().mask(0) & 0x10, 0) << "IRQ 4 masked again";
  EXPECT_EQ(rig.pic().mask(0) & 0x08, 0) << "IRQ 3 unmasked";
  EXPECT_EQ(rig.fake.pc.GetVector(0x0B), plov::CommInterrupt);
  EXPECT_EQ(rig.uart(1).modemControl(), 0);
  EXPECT_EQ(plov::TheComm().basePort, 0x2F8);
}

// IRQ 10 is on the slave PIC: vector 0x70 + (10 - 8) = 0x72, and bit 2 of the slave mask. A single
// interrupt sends an EOI to each controller.
TEST(CommOpen, SlaveIrqUsesVector70hBaseAndBothEois) {
  SerialRig rig;
  ASSERT_EQ(plov::CommOpen(0x3F8, 10), 0);
  EXPECT_EQ(plov::TheComm().vector, 0x72);
  EXPECT_EQ(rig.pic().mask(1) & 0x04, 0);
  plov::CommInterrupt();
  EXPECT_EQ(rig.pic().eoiCount(0), 1);
  EXPECT_EQ(rig.pic().eoiCount(1), 1);
}

// With autoShift off, the line holds each byte until ShiftOut. Each shift raises a transmit
// interrupt that sends the next queued byte, and after the third shift nothing is left.
TEST(CommWrite, FirstByteGoesAtOnceTheRestOnePerTransmitInterrupt) {
  SerialRig rig;
  rig.line(1).autoShift = false;
  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  EXPECT_EQ(plov::CommWriteString(reinterpret_cast<const uint8_t*>("ABC"), 3), 3);
  EXPECT_EQ(rig.line(1).sent, "A");
  EXPECT_TRUE(rig.line(1).ShiftOut());
  EXPECT_EQ(rig.line(1).sent, "AB");
  EXPECT_TRUE(rig.line(1).ShiftOut());
  EXPECT_EQ(rig.line(1).sent, "ABC");
  EXPECT_TRUE(rig.line(1).ShiftOut());
  EXPECT_FALSE(rig.line(1).ShiftOut()) << "nothing more in flight";
  EXPECT_EQ(plov::TheComm().txCount, 0);
}

// Writes return how many bytes they accepted, which can be fewer than asked: 500 offered gives
// 100. An empty write returns 0 and sends nothing.
TEST(CommWrite, QueueLimitsAndEmptyWrites) {
  SerialRig rig;
  rig.line(1).autoShift = false;
  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  std::vector<uint8_t> data = Bytes(2100);
  EXPECT_EQ(plov::CommWriteString(data.data(), 0), 0);
  EXPECT_TRUE(rig.line(1).sent.empty()) << "an empty write starts nothing";
  EXPECT_EQ(plov::CommWriteString(data.data(), 2001), 2001);
  EXPECT_EQ(plov::TheComm().txCount, 2000) << "one byte went out at once";
  EXPECT_EQ(plov::CommWriteString(data.data(), 500), 100);
  EXPECT_EQ(plov::CommWriteString(data.data(), 1), 0);

  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  EXPECT_EQ(plov::CommWriteString(data.data(), 2037), 2037);
  EXPECT_EQ(plov::TheComm().txCount, 2036);
  // With the queue full, CommWriteString and CommWriteChar both accept nothing, and txCount does
  // not change.
  EXPECT_EQ(plov::CommWriteString(data.data(), 10), 0);
  EXPECT_EQ(plov::CommWriteChar('x'), 0);
  EXPECT_EQ(plov::TheComm().txCount, 2036);
}

TEST(CommReceive, OneInterruptTakesEveryWaitingByteInOrder) {
  SerialRig rig;
  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  int eois = rig.pic().eoiCount(0);
  std::vector<uint8_t> data = Bytes(100);
  // Receive loads 100 bytes into the UART. One Service is one interrupt, and it reads all 100 with
  // a single EOI.
  rig.uart(1).Receive(data.data(), data.size());
  rig.uart(1).Service();
  EXPECT_EQ(rig.pic().eoiCount(0), eois + 1);
  EXPECT_EQ(plov::CommRxCount(), 100);
  EXPECT_EQ(plov::CommReadChar(), 0);
  EXPECT_EQ(plov::CommReadChar(), 1);
  std::string rest = ReadAll();
  ASSERT_EQ(rest.size(), 98u);
  EXPECT_EQ(static_cast<uint8_t>(rest.back()), 99);
}

TEST(CommReceive, FullRingLosesTheOldestBytesAndKeepsOrder) {
  SerialRig rig;
  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  std::vector<uint8_t> data(plov::kRxRingSize + 10);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
  // Receive returns how many bytes the UART took, so the loop services between chunks until all
  // kRxRingSize + 10 bytes have arrived. The values are i % 251, so a read shifted by a multiple
  // of 256 would not match.
  for (size_t done = 0; done < data.size();) {
    done += rig.uart(1).Receive(data.data() + done, data.size() - done);
    rig.uart(1).Service();
  }
  EXPECT_EQ(plov::CommRxCount(), plov::kRxRingSize);
  std::string got = ReadAll();
  ASSERT_EQ(got.size(), static_cast<size_t>(plov::kRxRingSize));
  for (size_t i = 0; i < got.size(); ++i) {
    // The ring keeps the newest kRxRingSize bytes, so the first 10 are gone and got[i] equals
    // data[i + 10].
    ASSERT_EQ(static_cast<uint8_t>(got[i]), data[i + 10]) << "at " << i;
  }
  EXPECT_EQ(plov::CommRxCount(), 0);
  // Reading from an empty ring returns 0, here with a null buffer.
  EXPECT_EQ(plov::CommReadString(nullptr, 5), 0);
}

TEST(CommLine, SetRateKeeps8N1AndRingsSurviveLineChanges) {
  SerialRig rig;
  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  // 115200 / 2400 = 48, and 1200 gives 96. LCR 0x03 is 8 data bits, no parity and 1 stop bit.
  EXPECT_EQ(rig.uart(1).divisor(), 48);
  rig.line(1).Say("hello");
  // Idle lets the line deliver "hello" before the rate changes, and it is still readable
  // afterwards.
  rig.fake.pc.Idle();
  EXPECT_EQ(plov::SetComRate(1200), 0);
  EXPECT_EQ(rig.uart(1).lineControl(), 0x03);
  EXPECT_EQ(rig.uart(1).divisor(), 96);
  EXPECT_EQ(plov::SetComLine(19200, 'N', 8, 1), 0);
  EXPECT_EQ(rig.uart(1).lineControl(), 0x03);
  EXPECT_EQ(plov::TheComm().divisor, 6);
  EXPECT_EQ(ReadAll(), "hello");
}

TEST(CommLine, DtrTogglesBitZeroOnly) {
  SerialRig rig;
  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  plov::CommSetDtr(0);
  // From 0x0B, clearing DTR gives 0x0A.
  EXPECT_EQ(rig.uart(1).modemControl(), 0x0A);
  plov::CommSetDtr(1);
  EXPECT_EQ(rig.uart(1).modemControl(), 0x0B);
  pc::outb(0x3FC, 0x1F);  // OUT1 and loop-back on
  plov::CommSetDtr(1);
  // After 0x1F is written straight to the MCR, both calls leave exactly 0x0B or 0x0A: OUT1 and
  // loop-back do not survive.
  EXPECT_EQ(rig.uart(1).modemControl(), 0x0B);
  pc::outb(0x3FC, 0x1F);
  plov::CommSetDtr(0);
  EXPECT_EQ(rig.uart(1).modemControl(), 0x0A);
}

TEST(ComPort, RateDivisors) {
  struct Case {
    int32_t rate;
    uint16_t divisor;
  };
  for (Case c : {Case{1200, 96},
                 {2400, 48},
                 {4800, 48},
                 {9600, 12},
                 {14400, 6},
                 {16800, 6},
                 {19200, 6},
                 {23000, 3},
                 {24000, 3},
                 {28800, 3},
                 {26400, 48},
                 {38400, 48},
                 {0, 48},
                 {-1, 48}}) {
    // Each listed rate gets its divisor. 26400, 38400, 0 and -1 get 48, the value for 2400.
    EXPECT_EQ(plov::RateDivisor(c.rate), c.divisor) << c.rate;
  }
}

TEST(ComPort, BadDigitTouchesNoPort) {
  SerialRig rig;
  // Digits outside 1 to 4, the empty string and a letter are all refused, as is null below.
  for (const char* digit : {"5", "0", "", "x"}) {
    EXPECT_EQ(plov::OpenComPort(digit, 2400, 'N', 8, 1), -1) << digit;
  }
  EXPECT_EQ(plov::OpenComPort(nullptr, 2400, 'N', 8, 1), -1);
  // A refused digit leaves every line without modem-control writes and every LCR at 0.
  for (int com = 1; com <= 4; ++com) {
    EXPECT_TRUE(rig.line(com).modemControls.empty());
    EXPECT_EQ(rig.uart(com).lineControl(), 0);
  }
}

TEST(ComPort, PortWithoutUartProgramsNothing) {
  SerialRig rig({2});
  // Only COM2 has a UART: COM1 fails, and COM2 at 9600 gets divisor 12 and 8N1.
  EXPECT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), -1);
  EXPECT_EQ(plov::OpenComPort("2", 9600, 'N', 8, 1), 0);
  EXPECT_EQ(rig.uart(2).divisor(), 12);
  EXPECT_EQ(rig.uart(2).lineControl(), 0x03);
}

}  // namespace
