// A whole call through the real plovmodem on its pseudo-terminal: the modem
// is found on COM1, dials a TCP server the test runs, carries data both ways
// and hangs up (a pty has no DTR, so by the escape and ATH). Skipped when
// plovmodem has not been built.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host/serial_ports.h"
#include "host/sleeping_platform.h"
#include "host/wall_clock.h"
#include "modem/dial.h"
#include "modem/search.h"
#include "modem/ttrap.h"
#include "posix/unique_fd.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "support/list_end.h"
#include "support/loopback_server.h"
#include "support/plovmodem_process.h"
#include "support/temp_dir.h"
#include "transfer/status.h"

namespace {

namespace fs = std::filesystem;
using testing_pc::kEnd;

TEST(PlovModemCall, SearchDialTalkAndHangUp) {
  if (!fs::exists(testing_pc::ProgramPath("plovmodem"))) GTEST_SKIP() << "no plovmodem";
  testing_pc::TempDir dir;
  fs::path link = dir.path() / "modem";
  // Answers the call with "WELCOME\r\n" and keeps what it hears.
  testing_pc::LoopbackServer receiver(testing_pc::LoopbackServer::Mode::kSink, "WELCOME\r\n");
  {
    testing_pc::ModemProcess modem(
        link.string(), {"--dial", "5550199=" + receiver.address(), "--connect-speed", "14400"});
    ASSERT_TRUE(modem.started());

    pc::Pc machine;
    host::SleepingPlatform platform;
    host::WallClock clock;
    pc::ScopedPc scoped(machine);
    pc::PortSpace ports(machine);
    machine.platform = &platform;
    machine.clock = &clock;
    machine.ports = &ports;
    plov::CommState comm;
    plov::ScopedCommState scopedComm(comm);
    {
      host::SerialPorts com(machine);
      ASSERT_TRUE(com.Attach(1, link.string())) << com.problem(1);

      int32_t rate = 2400;
      ASSERT_EQ(plov::ModemSearch(1, rate, 1), 1);
      EXPECT_EQ(plov::DialModem("5550199", "1", rate, 1, 4500, 0), 1);
      EXPECT_EQ(rate, 14400);
      EXPECT_EQ(plov::ttrap(300, "WELCOME", kEnd), 0);
      plov::SendString("card data\r");
      EXPECT_GT(plov::HangUp("+++"), 0);
      EXPECT_TRUE(receiver.WaitForReceived(10, std::chrono::seconds(5))) << receiver.received();
      EXPECT_NE(receiver.received().find("card data\r"), std::string::npos) << receiver.received();
      plov::CommClose();
    }
    plov::ReleaseMatchSlots();
  }
}

}  // namespace
