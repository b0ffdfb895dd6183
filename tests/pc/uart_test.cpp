/*
 * Tests the 8250 UART emulation at 0x3F8 on IRQ 4, together with the PortSpace it is claimed in
 * and the 8259 PIC that delivers its interrupts. The fixture wires a FakePc, the port space, a
 * FakeLine and the UART to one another and detaches the port space again on teardown. The tests
 * cover port claiming, the divisor latch, interrupt identification priority, overrun without
 * receive interrupts, and IRQ delivery gated by OUT2 and the PIC mask.
 */
#include "pc/uart.h"

#include <gtest/gtest.h>

#include "pc/ports.h"
#include "support/fake_line.h"
#include "support/fake_platform.h"

namespace {

constexpr uint16_t kBase = 0x3F8;

// A port device standing in for another subsystem's hardware (the CMOS).
class Latch : public pc::PortDevice {
 public:
  // The port number is added to the value so that a read shows which port answered.
  uint8_t In(uint16_t port) override { return static_cast<uint8_t>(value + port); }
  void Out(uint16_t, uint8_t v) override { value = v; }
  uint8_t value = 0;
};

int handled = 0;
void CountingHandler() {
  ++handled;
  // Writing 0x20 to port 0x20 is the 8259's end-of-interrupt, which the PIC counts in eoiCount.
  pc::outb(0x20, 0x20);
}

struct UartTest : ::testing::Test {
  testing_pc::FakePc fake;
  pc::PortSpace ports{fake.pc};
  testing_pc::FakeLine line;
  pc::Uart8250 uart{kBase, 4, ports.pic(), line};
  UartTest() {
    fake.pc.ports = &ports;
    ports.Claim(kBase, 8, &uart);
    line.uart = &uart;
    handled = 0;
  }
  // The port space dies with the fixture, so the machine must stop pointing at it.
  ~UartTest() override { fake.pc.ports = nullptr; }
};

TEST_F(UartTest, UnclaimedPortsReadFFAndOtherDevicesCanClaimTheirs) {
  EXPECT_EQ(pc::inb(0x2F8 + 3), 0xFF);
  Latch cmos;
  EXPECT_TRUE(ports.Claim(0x70, 2, &cmos));
  EXPECT_FALSE(ports.Claim(0x71, 1, &cmos)) << "overlapping claim";
  EXPECT_FALSE(ports.Claim(0x3FC, 1, &cmos)) << "inside the UART";
  EXPECT_FALSE(ports.Claim(0x21, 1, &cmos)) << "the 8259 is not for taking";
  pc::outb(0x70, 0x30);
  EXPECT_EQ(pc::inb(0x71), 0x30 + 0x71);
  ports.Release(&cmos);
  EXPECT_EQ(pc::inb(0x71), 0xFF);
}

TEST_F(UartTest, DivisorLatchSitsBehindDlab) {
  // 0x83 sets DLAB (bit 7) with 8 data bits. The next two writes give divisor 0x0060, which is 96,
  // and 0x03 clears DLAB again.
  pc::outb(kBase + 3, 0x83);
  pc::outb(kBase + 0, 0x60);
  pc::outb(kBase + 1, 0x00);
  pc::outb(kBase + 3, 0x03);
  EXPECT_EQ(uart.divisor(), 96);
  EXPECT_EQ(line.divisors.back(), 96);
  EXPECT_TRUE(line.sent.empty()) << "divisor bytes are not data";
  EXPECT_EQ(pc::inb(kBase + 3), 0x03);
}

TEST_F(UartTest, InterruptIdentificationFollowsPriorityAndClearsTransmitEmpty) {
  // 0x0B enables interrupts for received data, transmitter empty and modem status. The
  // identification values are 0x04 for received data, 0x02 for transmitter empty and 0x01 for none
  // pending.
  pc::outb(kBase + 1, 0x0B);
  EXPECT_EQ(pc::inb(kBase + 2), 0x02) << "enabling THRE with the register empty raises it";
  EXPECT_EQ(pc::inb(kBase + 2), 0x01) << "reading the identification answered it";

  uint8_t bytes[] = {'A', 'B'};
  uart.Receive(bytes, 2);
  pc::outb(kBase, 'x');
  uart.TransmitterEmpty();
  EXPECT_EQ(pc::inb(kBase + 2), 0x04) << "received data comes before transmit empty";
  // 0x61 is data ready (0x01), transmit holding empty (0x20) and transmitter empty (0x40).
  EXPECT_EQ(pc::inb(kBase + 5) & 0x61, 0x61);
  EXPECT_EQ(pc::inb(kBase), 'A');
  EXPECT_EQ(pc::inb(kBase), 'B');
  EXPECT_EQ(pc::inb(kBase + 2), 0x02);
  EXPECT_EQ(pc::inb(kBase + 2), 0x01);
}

TEST_F(UartTest, WithoutReceiveInterruptsOnlyTheNewestByteIsHeld) {
  uint8_t bytes[] = {'1', '2', '3'};
  uart.Receive(bytes, 3);
  // Each new byte overwrites the last, so only '3' is left and overrun (0x02) is set.
  EXPECT_EQ(pc::inb(kBase + 5) & 0x03, 0x03) << "data ready and overrun";
  EXPECT_EQ(pc::inb(kBase), '3');
  EXPECT_EQ(pc::inb(kBase + 5) & 0x01, 0x00);
}

TEST_F(UartTest, IrqReachesTheVectorOnlyWhenUnmaskedAndOut2IsOn) {
  fake.pc.SetVector(0x0C, CountingHandler);
  // Only the received-data interrupt is enabled. The IRQ 4 handler sits at vector 0x0C, which is 8
  // + 4.
  pc::outb(kBase + 1, 0x01);
  uint8_t b = 'z';
  uart.Receive(&b, 1);

  uart.Service();
  EXPECT_EQ(handled, 0) << "OUT2 off";
  pc::outb(kBase + 4, 0x08);
  uart.Service();
  EXPECT_EQ(handled, 0) << "IRQ 4 masked";
  // Port 0x21 is the master PIC's mask, and clearing bit 4 unmasks IRQ 4.
  pc::outb(0x21, static_cast<uint8_t>(pc::inb(0x21) & ~0x10));
  uart.Service();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(ports.pic().eoiCount(0), 1);
}

TEST(Pic, SlaveIrqsUseVectors70hAndUp) {
  // Master IRQ n uses vector 8 + n, and slave IRQ n uses 0x70 + (n - 8). So IRQ 12 uses 0x74.
  EXPECT_EQ(pc::Pic8259::VectorOf(3), 0x0B);
  EXPECT_EQ(pc::Pic8259::VectorOf(8), 0x70);
  EXPECT_EQ(pc::Pic8259::VectorOf(12), 0x74);
}

}  // namespace
