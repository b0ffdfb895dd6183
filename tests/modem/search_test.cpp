/*
 * Tests the modem search against the fake serial lines of a SerialRig: which COM ports get probed,
 * at which rates and how often, what status text is reported, and how an abort ends the search.
 * FakeMouse supplies the mouse driver's answers that steer the choice of ports. AnswerAt turns one
 * fake line into a modem that answers the probe only at given divisors. Probed and Count read back
 * what the search did to the lines. Each test builds its own rig, and any mouse it installs is
 * detached before the mouse goes out of scope.
 */
#include "modem/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/mouse.h"
#include "serial/comm.h"
#include "support/fake_line.h"
#include "transfer/result_codes.h"
#include "transfer/status.h"

namespace {

using testing_pc::SerialRig;

// Mouse driver whose presence, type and IRQ are fixed at construction. A test hangs it on
// rig.fake.pc.mouse and must set that back to nullptr before the object dies.
class FakeMouse : public pc::MouseDriver {
 public:
  FakeMouse(uint8_t type, uint8_t irq, bool present = true)
      : type_(type), irq_(irq), present_(present) {}
  bool Present() const override { return present_; }
  void GetInfo(uint8_t& type, uint8_t& irq) const override {
    type = type_;
    irq = irq_;
  }

 private:
  uint8_t type_, irq_;
  bool present_;
};

// Overlapping hits count, because the next search starts one character past the last hit. For
// example, "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A modem that answers the probe with OK when the line runs at one of rates
// (divisors); echo on, like a real one.
void AnswerAt(testing_pc::FakeLine& line, std::vector<uint16_t> divisors) {
  line.echo = true;
  line.onCommand = [&line, divisors](const std::string& c) {
    if (c != "ATE1V1Q0") return;
    for (uint16_t d : divisors) {
      // divisors.back() is the divisor most recently programmed, so OK is sent only while the line
      // runs at that rate. On the standard 115200 Hz UART clock, 48 is 2400 baud and 96 is 1200.
      // With echo on, the probe comes back before the reply.
      if (!line.divisors.empty() && line.divisors.back() == d) line.Say("\r\nOK\r\n", 2);
    }
  };
}

// Which ports (1-4) were probed, as a string of digits.
std::string Probed(SerialRig& rig) {
  std::string ports;
  for (int com = 1; com <= 4; ++com) {
    // A port counts as probed once the search wrote its modem control register, even if nothing
    // was sent.
    if (!rig.line(com).modemControls.empty()) ports += static_cast<char>('0' + com);
  }
  return ports;
}

// Four ports, two rates and two tries each make 16 probes. Each probe waits about 18 idles (one
// second), so the idle count must lie between 16*18 and that plus 16. The rates go from divisor 48
// (2400) to 96 (1200).
TEST(ModemSearch, NoModemAnywhereTriesEachPortTwiceAtTwoRates) {
  SerialRig rig;
  int32_t rate = 2400;
  EXPECT_EQ(plov::ModemSearch(1, rate, 0), 0);
  for (int com = 1; com <= 4; ++com) {
    EXPECT_EQ(Count(rig.line(com).sent, "ATE1V1Q0\r"), 4) << com;
    EXPECT_EQ(rig.line(com).divisors.front(), 48);
    EXPECT_EQ(rig.line(com).divisors.back(), 96) << "last try at 1200";
  }
  EXPECT_LE(rig.fake.platform.idles, 16 * 18 + 16);
  EXPECT_GE(rig.fake.platform.idles, 16 * 18);
  EXPECT_EQ(plov::TheComm().basePort, 0) << "port closed after each probe";
  EXPECT_EQ(rate, 2400);
}

TEST(ModemSearch, MouseIrqAndOptionBitsChooseThePorts) {
  struct Case {
    const char* name;
    int mouseType;  // -1: no driver, -2: vector is a bare IRET
    uint8_t mouseIrq;
    int first;
    int bits;
    const char* probed;
  };
  // mouseType -1 installs no driver, and -2 installs one that reports not present. A serial mouse
  // (type 2) on IRQ 4 removes COM1 and COM3, and one on IRQ 3 removes COM2 and COM4. Bit 1 of the
  // options keeps every port, and bit 0 limits the search to the first port. A type-4 mouse counts
  // as IRQ 12 whatever IRQ it reports, so nothing is skipped. In the last case, COM3 is the only
  // port allowed and it is skipped, so none is probed.
  for (Case c : {Case{"no mouse", -1, 0, 1, 0, "1234"},
                 {"bare IRET", -2, 4, 1, 0, "1234"},
                 {"serial mouse IRQ 4", 2, 4, 1, 0, "24"},
                 {"serial mouse IRQ 3", 2, 3, 1, 0, "13"},
                 {"IRQ 4 but told not to skip", 2, 4, 1, 2, "1234"},
                 {"PS/2 reports IRQ 12", 4, 3, 1, 0, "1234"},
                 {"first port only", -1, 0, 3, 1, "3"},
                 {"from COM3 on", -1, 0, 3, 0, "34"},
                 {"skipped first port only", 2, 4, 3, 1, ""}}) {
    SerialRig rig;
    // Type 2 is only a filler when the case has no real type; presence is false only for the
    // bare-IRET case.
    FakeMouse mouse(static_cast<uint8_t>(c.mouseType < 0 ? 2 : c.mouseType), c.mouseIrq,
                    c.mouseType != -2);
    if (c.mouseType != -1) rig.fake.pc.mouse = &mouse;
    int32_t rate = 2400;
    EXPECT_EQ(plov::ModemSearch(c.first, rate, c.bits), 0) << c.name;
    EXPECT_EQ(Probed(rig), c.probed) << c.name;
    rig.fake.pc.mouse = nullptr;
  }
}

TEST(ModemSearch, MouseTracesAndSkipNotice) {
  SerialRig rig;
  FakeMouse mouse(4, 0);
  rig.fake.pc.mouse = &mouse;
  // Routes status text to testing_pc::RecordStatus so that StatusTexts can read it back.
  plov::StatusOutputOpen(4, testing_pc::RecordStatus);
  int32_t rate = 1200;
  plov::ModemSearch(4, rate, 0);
  std::vector<std::string> texts = testing_pc::StatusTexts();
  ASSERT_GE(texts.size(), 2u);
  // GetInfo gives IRQ 0 here, yet a type-4 mouse is reported on IRQ12.
  EXPECT_EQ(texts[0], "Mouse detected on IRQ12");
  EXPECT_EQ(texts[1], "Looking for modem on COM4 at 1200 baud.");
  EXPECT_EQ(texts.back(), "Finished search on COM4");

  testing_pc::StatusLog().clear();
  FakeMouse serial(2, 3);
  rig.fake.pc.mouse = &serial;
  plov::ModemSearch(4, rate, 0);
  // COM4 shares IRQ 3 with this mouse, so the search reports the skip and stops with no "Looking
  // for" or "Finished" line.
  EXPECT_EQ(
      testing_pc::StatusTexts(),
      (std::vector<std::string>{"Mouse detected on IRQ3", "Skipping port to avoid IRQ conflict."}));
  rig.fake.pc.mouse = nullptr;
}

TEST(ModemSearch, StartRateDecidesTheRatesTried) {
  {
    SerialRig rig;
    int32_t rate = 19200;
    EXPECT_EQ(plov::ModemSearch(1, rate, 1), 0);
    // The open programs 19200 once, then each rate is set before its tries.
    EXPECT_EQ(rig.line(1).divisors, (std::vector<uint16_t>{6, 6, 12, 48, 96}));
    EXPECT_EQ(Count(rig.line(1).sent, "ATE1V1Q0\r"), 8);
  }
  {
    SerialRig rig;
    int32_t rate = 4800;
    // With a start rate of 4800, each port is opened and closed but no probe is sent on any line.
    EXPECT_EQ(plov::ModemSearch(1, rate, 0), 0);
    EXPECT_EQ(Probed(rig), "1234") << "each port opened and closed";
    for (int com = 1; com <= 4; ++com) EXPECT_TRUE(rig.line(com).sent.empty());
  }
  struct Case {
    int32_t in, start;
  };
  // SearchStartRate rounds 14400 and 16800 up to 19200, and 23000 and 28800 up to 38400. 38400 and
  // above fall back to 2400.
  for (Case c : {Case{1200, 1200},
                 {4800, 4800},
                 {9600, 9600},
                 {14400, 19200},
                 {16800, 19200},
                 {19200, 19200},
                 {23000, 38400},
                 {28800, 38400},
                 {2400, 2400},
                 {38400, 2400},
                 {57600, 2400}}) {
    EXPECT_EQ(plov::SearchStartRate(c.in), c.start) << c.in;
  }
}

TEST(ModemSearch, ModemAnsweringOnlyAt1200IsFoundAtThatRate) {
  SerialRig rig;
  // The tries at 2400 fail and the tries at 1200 succeed, so COM2 is found with the rate lowered
  // to 1200. The P and B placeholders then hold the port and the rate.
  AnswerAt(rig.line(2), {96});
  plov::StatusOutputOpen(2, testing_pc::RecordStatus);
  int32_t rate = 2400;
  EXPECT_EQ(plov::ModemSearch(1, rate, 0), 2);
  EXPECT_EQ(rate, 1200);
  EXPECT_EQ(std::string(plov::PlaceholderValue('P')), "2");
  EXPECT_EQ(std::string(plov::PlaceholderValue('B')), "1200");
  EXPECT_TRUE(rig.line(3).modemControls.empty()) << "search stops at the modem";
  EXPECT_EQ(testing_pc::StatusTexts().back(), "Looking for modem on COM2 at 1200 baud.");
}

TEST(ModemSearch, PortWithoutUartIsReportedAndPassed) {
  // With the rig built from {2}, COM1 fails to initialize. The search reports that and goes on to
  // find the modem on COM2 at the first rate.
  SerialRig rig({2});
  AnswerAt(rig.line(2), {48});
  plov::StatusOutputOpen(3, testing_pc::RecordStatus);
  int32_t rate = 2400;
  EXPECT_EQ(plov::ModemSearch(1, rate, 0), 2);
  EXPECT_EQ(testing_pc::StatusTexts().front(), "Can't initialize COM1");
  EXPECT_EQ(rate, 2400);
}

TEST(ModemSearch, AbortWhileProbingEndsTheSearchWithThePortClosed) {
  SerialRig rig;
  // The abort lands during COM1's first probe. The port is then closed with its modem control
  // register back at 0, and no later port is touched.
  rig.AbortAfter(5);
  int32_t rate = 2400;
  EXPECT_EQ(plov::ModemSearch(1, rate, 0), 0);
  EXPECT_EQ(plov::TheComm().basePort, 0);
  EXPECT_EQ(Probed(rig), "1");
  EXPECT_EQ(rig.uart(1).modemControl(), 0);
  // The abort request is still set, so a direct probe of another port returns kWaitAborted at
  // once.
  EXPECT_EQ(plov::ProbePort(2, rate, 100), plov::kWaitAborted);
}

}  // namespace
