// Modems that misbehave: every wait must end by its time-out or a match,
// the receive ring must stay within its size, and nothing may crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "modem/dial.h"
#include "modem/search.h"
#include "modem/ttrap.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "support/fake_line.h"
#include "support/list_end.h"
#include "transfer/result_codes.h"

namespace {

using testing_pc::kEnd;
using testing_pc::SerialRig;

// Printable and control noise that never spells OK or CONNECT and never
// ends a line.
std::string Noise(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(n, '\0');
  for (char& c : text) {
    do {
      c = static_cast<char>(random() & 0xFF);
    } while (c == 'K' || c == 'T' || c == '\n');
  }
  return text;
}

struct RobustnessTest : ::testing::Test {
  SerialRig rig;
  size_t mostInRing = 0;
  RobustnessTest() {
    rig.fake.platform.onIdle.push_back(
        [this] { mostInRing = std::max(mostInRing, static_cast<size_t>(plov::CommRxCount())); });
  }
};

TEST_F(RobustnessTest, GarbageAnsweringModemIsNotFound) {
  unsigned seed = 1;
  for (int com = 1; com <= 4; ++com) {
    testing_pc::FakeLine& line = rig.line(com);
    line.onCommand = [&line, &seed](const std::string&) { line.Say(Noise(3000, seed++), 1); };
  }
  int32_t rate = 2400;
  EXPECT_EQ(plov::ModemSearch(1, rate, 0), 0);
  EXPECT_LE(rig.fake.platform.idles, 16 * 18 + 40);
  EXPECT_LE(mostInRing, static_cast<size_t>(plov::kRxRingSize));
}

TEST_F(RobustnessTest, RepliesCutOffMidWayTimeOut) {
  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  rig.line(1).onCommand = [this](const std::string& c) {
    if (c.rfind("ATDT", 0) == 0) rig.line(1).Say("\r\nCONNE");
  };
  int32_t rate = 2400;
  EXPECT_EQ(plov::DialModem("5550199", "1", rate, 2, 300, 0), 0);

  // A CONNECT whose line end never comes: what arrived within a second counts.
  rig.line(1).onCommand = [this](const std::string& c) {
    if (c.rfind("ATDT", 0) == 0) rig.line(1).Say("\r\nCONNECT 1200");
  };
  int before = rig.fake.platform.idles;
  EXPECT_EQ(plov::DialModem("5550199", "1", rate, 1, 300, 0), 1);
  EXPECT_EQ(rate, 1200);
  EXPECT_LE(rig.fake.platform.idles - before, 18 + 9 + 18 + 5);
}

TEST_F(RobustnessTest, FloodOfNoiseKeepsTheRingBoundedAndWaitsEnd) {
  ASSERT_EQ(plov::OpenComPort("1", 38400, 'N', 8, 1), 0);
  rig.line(1).Say(Noise(100 * 1024, 7));
  int before = rig.fake.platform.idles;
  EXPECT_EQ(plov::ttrap(200, "OK", "CONNECT", kEnd), plov::kWaitTimedOut);
  EXPECT_LE(rig.fake.platform.idles - before, 37);
  EXPECT_EQ(mostInRing, static_cast<size_t>(plov::kRxRingSize));

  rig.line(1).Say(Noise(100 * 1024, 8) + "OK");
  EXPECT_EQ(plov::ttrap(200, "OK", kEnd), 0) << "the newest bytes survive the flood";

  rig.line(1).Say(Noise(100 * 1024, 9));
  char buffer[26];
  buffer[25] = '?';
  int16_t length = 25;
  EXPECT_EQ(plov::ReadUntil(buffer, length, '\n', 100, 0), plov::kWaitTimedOut);
  EXPECT_EQ(length, 24);
  EXPECT_EQ(buffer[24], '\0');
  EXPECT_EQ(buffer[25], '?');
}

TEST_F(RobustnessTest, SilentLineEndsEveryWaitByTimeOut) {
  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  plov::TheModemSettings().callConnected = 1;
  int before = rig.fake.platform.idles;
  EXPECT_EQ(plov::HangUp("+++"), 0);
  // DTR wait, five times (1 s, escape, 1 s, 3 s wait, CR, 250 ms, 2 s), 250 ms.
  EXPECT_LE(rig.fake.platform.idles - before, 36 + 5 * (18 + 18 + 54 + 4 + 36) + 4 + 10);
}

}  // namespace
