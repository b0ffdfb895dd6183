// The host side of the COM ports, against a real pty pair and a loopback
// TCP connection, with a small scripted modem on the far end. These run on
// the wall clock, so they take up to a few seconds.

#include "host/serial_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/serial_ports.h"
#include "host/sleeping_platform.h"
#include "host/wall_clock.h"
#include "modem/search.h"
#include "modem/ttrap.h"
#include "posix/unique_fd.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "support/list_end.h"
#include "support/loopback.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "transfer/result_codes.h"

namespace {

using testing_pc::kEnd;

// Runs respond(text so far) on everything the far end receives; what it
// returns is written back.
class Responder {
 public:
  // thread_ is declared last, so fd_, respond_ and stop_ exist before Run starts on the new
  // thread.
  Responder(int fd, std::function<std::string(std::string&)> respond)
      : fd_(fd), respond_(std::move(respond)), thread_([this] { Run(); }) {}
  // Run checks stop_ at least once per 20 ms poll, and Write once per 50 ms wait, so the join
  // returns soon after Stop.
  ~Responder() {
    Stop();
    thread_.join();
  }
  void Stop() { stop_ = true; }
  // Writes text, or as much as the far end took before Stop.
  void Write(const std::string& text) {
    // A write that returns zero or fails waits up to 50 ms for room instead of spinning, and Stop
    // ends the loop with the text only partly sent.
    for (size_t done = 0; done < text.size() && !stop_;) {
      ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 50);
      }
    }
  }

 private:
  // heard keeps everything read so far. respond_ gets it by reference so it can erase what it has
  // answered. A read that fails or returns nothing is ignored and polling goes on.
  void Run() {
    std::string heard;
    char buffer[512];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      heard.append(buffer, static_cast<size_t>(n));
      std::string reply = respond_(heard);
      if (!reply.empty()) Write(reply);
    }
  }
  int fd_;
  std::function<std::string(std::string&)> respond_;
  // Atomic because Stop and Write are called from other threads while Run reads the flag.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A PC on the wall clock with its own port space and driver state.
struct HostRig {
  pc::Pc machine;
  host::SleepingPlatform platform;
  host::WallClock clock;
  // Declared after machine and comm respectively, so the scoped objects install state that already
  // exists. Members are destroyed in reverse order, so they uninstall it before it goes away.
  pc::ScopedPc scoped{machine};
  pc::PortSpace ports{machine};
  plov::CommState comm;
  plov::ScopedCommState scopedComm{comm};
  // Points the machine at the host platform, the wall clock and its own port space, so sleeps and
  // port I/O here run for real.
  HostRig() {
    machine.platform = &platform;
    machine.clock = &clock;
    machine.ports = &ports;
  }
  ~HostRig() {
    // Closes any open COM port and releases match slots while the members still exist.
    plov::CommClose();
    plov::ReleaseMatchSlots();
  }
};

using Pty = testing_pc::PtyPair;
using testing_pc::OpenDescriptorCount;

// A modem that answers the search's probe with OK.
std::string AnswerProbe(std::string& heard) {
  // Erasing through the end of the 9-character probe means a repeated probe is answered again,
  // while old text is never matched twice. The reply echoes the command before OK.
  size_t at = heard.find("ATE1V1Q0\r");
  if (at == std::string::npos) return "";
  heard.erase(0, at + 9);
  return "ATE1V1Q0\r\r\nOK\r\n";
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(HostSerial, ModemOnAPtyIsFoundAndFollowsTheRate) {
  HostRig rig;
  Pty pty;
  Responder modem(pty.master.get(), AnswerProbe);
  host::SerialPorts ports(rig.machine);
  ASSERT_TRUE(ports.Attach(1, pty.path)) << ports.problem(1);
  auto start = std::chrono::steady_clock::now();
  int32_t rate = 2400;
  // Searching port 1 must find the modem on the first try at 2400, with the rate left alone, in
  // under a second.
  EXPECT_EQ(plov::ModemSearch(1, rate, 1), 1);
  EXPECT_EQ(rate, 2400);
  EXPECT_LT(SecondsSince(start), 1.0);

  ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
  plov::SetComRate(1200);
  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.slave.get(), &tio), 0);
  // The new rate reaches the host line: the slave side's output speed reads B1200.
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B1200));
  plov::CommSetDtr(0);  // a pty has no DTR: not carried, no harm
  plov::CommSetDtr(1);
}

TEST(HostSerial, LinesThatCannotBeOpenedLeaveNoUart) {
  HostRig rig;
  Pty pty;
  host::SerialPorts ports(rig.machine);
  EXPECT_FALSE(ports.Attach(1, "/nonexistent/ttyS9"));
  EXPECT_NE(ports.problem(1).find("No such file"), std::string::npos) << ports.problem(1);
  // /dev/null opens but is not a terminal. The second SerialPorts must fail because the line is
  // already taken. An empty name fails, and so does a TCP name on port 1 where nothing listens.
  EXPECT_FALSE(ports.Attach(2, "/dev/null"));
  EXPECT_NE(ports.problem(2).find("not a terminal"), std::string::npos) << ports.problem(2);
  ASSERT_TRUE(ports.Attach(3, pty.path));
  host::SerialPorts again(rig.machine);
  EXPECT_FALSE(again.Attach(4, pty.path)) << "the line is in use";
  EXPECT_FALSE(ports.Attach(4, ""));
  EXPECT_FALSE(ports.Attach(4, "tcp:127.0.0.1:1"));

  // With nothing attached, a read of COM1's register gives 0xFF, and only COM3 opens.
  EXPECT_EQ(pc::inb(0x3F8 + 3), 0xFF);
  EXPECT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), -1);
  EXPECT_EQ(plov::OpenComPort("2", 2400, 'N', 8, 1), -1);
  EXPECT_EQ(plov::OpenComPort("3", 2400, 'N', 8, 1), 0);
}

TEST(HostSerial, EnvironmentNamesTheLines) {
  ::setenv("PLOVCARD_COM3", "tcp:localhost:7000", 1);
  ::unsetenv("PLOVCARD_COM2");
  // A set PLOVCARD_COMn is used as given. With COM2 unset, the name falls back to /dev/ttyS1.
  EXPECT_EQ(host::ComPortName(3), "tcp:localhost:7000");
  EXPECT_EQ(host::ComPortName(2), "/dev/ttyS1");
  ::unsetenv("PLOVCARD_COM3");
}

TEST(HostSerial, TcpLineCarriesBothWays) {
  HostRig rig;
  int port = -1;
  // Listens on an ephemeral loopback port; Attach connects to it, so accept comes afterwards.
  posix::UniqueFd listener(testing_pc::ListenOnLoopback(1, &port));
  ASSERT_GE(listener.get(), 0);

  host::SerialPorts ports(rig.machine);
  std::string name = "tcp:127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(ports.Attach(2, name)) << ports.problem(2);
  posix::UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(peer.valid());
  ::fcntl(peer.get(), F_SETFL, ::fcntl(peer.get(), F_GETFL) | O_NONBLOCK);
  Responder receiver(peer.get(), [](std::string& heard) -> std::string {
    if (heard.find("Login line\r") == std::string::npos) return "";
    heard.clear();
    return "Login OK #";
  });
  ASSERT_EQ(plov::OpenComPort("2", 2400, 'N', 8, 1), 0);
  plov::SendString("Login line\r");
  // ttrap returns 0 once the reply text arrives on COM2.
  EXPECT_EQ(plov::ttrap(300, "Login OK #", kEnd), 0);
}

TEST(HostSerialDeathTest, ExitWithAnOpenPortEndsCleanly) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The child exits with the port still open and unread input pending, and must end with code 0.
  EXPECT_EXIT(
      {
        HostRig rig;
        Pty pty;
        auto ports = std::make_unique<host::SerialPorts>(rig.machine);
        ports->Attach(1, pty.path);
        plov::OpenComPort("1", 2400, 'N', 8, 1);
        std::string noise(2000, 'x');
        [[maybe_unused]] ssize_t n = ::write(pty.master.get(), noise.data(), noise.size());
        plov::ttrap(20, "OK", kEnd);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HostSerial, NoiseFloodFromAPtyEndsByTimeOut) {
  HostRig rig;
  Pty pty;
  host::SerialPorts ports(rig.machine);
  ASSERT_TRUE(ports.Attach(1, pty.path));
  ASSERT_EQ(plov::OpenComPort("1", 38400, 'N', 8, 1), 0);
  Responder flood(pty.master.get(), [](std::string&) { return std::string(); });
  // Write runs on its own thread because it blocks until the line takes the text. Stop before join
  // lets it give up.
  std::thread writer([&] { flood.Write(std::string(100 * 1024, 'x')); });
  auto start = std::chrono::steady_clock::now();
  // A steady flood must not extend the wait: ttrap still times out, between 0.8 and 3 seconds of
  // wall time, and the receive count never exceeds the ring.
  EXPECT_EQ(plov::ttrap(100, "OK", kEnd), plov::kWaitTimedOut);
  double seconds = SecondsSince(start);
  flood.Stop();
  writer.join();
  EXPECT_GT(seconds, 0.8);
  EXPECT_LT(seconds, 3.0);
  EXPECT_LE(plov::CommRxCount(), plov::kRxRingSize);
}

TEST(HostSerial, ModemThatComesAndGoesIsFoundAtEachProbe) {
  // A modem reached through a symlink, as plovmodem's is: missing when the
  // program starts, started later, stopped (its pty gone, the link left
  // dangling), started again on a new pty.
  HostRig rig;
  testing_pc::TempDir dir;
  const std::string link = dir.File("modem");
  host::SerialPorts ports(rig.machine);
  // SetLine only names the line. Each ProbePort opens it and closes it again.
  ports.SetLine(1, link);
  int32_t rate = 2400;
  // With no link yet, the probe finds nothing and problem keeps the open error.
  EXPECT_EQ(plov::ProbePort(1, rate, 100), 0);
  EXPECT_NE(ports.problem(1).find("No such file"), std::string::npos) << ports.problem(1);

  for (int run = 1; run <= 2; ++run) {
    {
      Pty pty;
      // The old link is removed first because create_symlink fails when the name exists.
      std::filesystem::remove(link);
      std::filesystem::create_symlink(pty.path, link);
      Responder modem(pty.master.get(), AnswerProbe);
      EXPECT_EQ(plov::ProbePort(1, rate, 100), 1) << "run " << run << ": " << ports.problem(1);
      EXPECT_FALSE(ports.present(1)) << "the probe closed the port";
    }
    // The Pty is gone at the end of the inner scope, so the link dangles and the probe fails with
    // a problem recorded.
    EXPECT_EQ(plov::ProbePort(1, rate, 100), 0) << "run " << run << ": the modem is gone";
    EXPECT_FALSE(ports.problem(1).empty());
  }
}

TEST(HostSerial, EachOpenTakesTheLineAndItsLockAndEachCloseGivesThemBack) {
  HostRig rig;
  Pty pty;
  host::SerialPorts ports(rig.machine);
  ports.SetLine(1, pty.path);
  const int before = OpenDescriptorCount();
  // Opens the line separately and tries a nonblocking exclusive flock. A refusal means the program
  // holds the lock.
  auto lockedByOthers = [&] {
    posix::UniqueFd other(::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    return other.valid() && ::flock(other.get(), LOCK_EX | LOCK_NB) != 0;
  };
  EXPECT_FALSE(lockedByOthers()) << "nothing is taken before the program opens the port";
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0) << "open " << i;
    if (i == 0) {
      EXPECT_GT(OpenDescriptorCount(), before);
      EXPECT_TRUE(lockedByOthers());
    }
    plov::CommClose();
  }
  // After 100 open and close cycles, the descriptor count matches the start and no lock remains,
  // so no cycle leaked a descriptor or a lock.
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_FALSE(lockedByOthers());
  EXPECT_FALSE(ports.present(1));
}

TEST(HostSerial, LineThatVanishesMidCallLetsTheCallEnd) {
  // The far end goes away while the port is open: what the program sends
  // still drains (a block writer waiting for room would hang otherwise),
  // replies time out, the close gives every descriptor back and the next
  // open finds nothing. Over a pty and a TCP connection.
  HostRig rig;
  int port = -1;
  posix::UniqueFd listener(testing_pc::ListenOnLoopback(1, &port));
  ASSERT_GE(listener.get(), 0);
  auto pty = std::make_unique<Pty>();
  host::SerialPorts ports(rig.machine);
  ports.SetLine(1, pty->path);
  ports.SetLine(2, "tcp:127.0.0.1:" + std::to_string(port));
  const int before = OpenDescriptorCount();

  struct Case {
    const char* digit;
    std::function<int()> farEnd;  // the far end's descriptor, once the port is open
    std::function<void()> vanish;
  };
  posix::UniqueFd peer;
  // For COM1 the pty pair is destroyed. For COM2 both the accepted peer and the listener are
  // closed.
  const Case cases[] = {
      {"1", [&] { return pty->master.get(); }, [&] { pty.reset(); }},
      {"2",
       [&] {
         peer = posix::UniqueFd(::accept(listener.get(), nullptr, nullptr));
         return peer.get();
       },
       [&] {
         peer.reset();
         listener.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("COM") + c.digit);
    ASSERT_EQ(plov::OpenComPort(c.digit, 38400, 'N', 8, 1), 0);
    int far = c.farEnd();
    ASSERT_GE(far, 0);
    // The far end sends a CONNECT line, which ttrap must find before the line is made to vanish.
    ASSERT_EQ(::write(far, "\r\nCONNECT 38400\r\n", 17), 17);
    ASSERT_EQ(plov::ttrap(300, "CONNECT", kEnd), 0);

    c.vanish();
    const std::string block(2000, 'x');
    // Each of three rounds must accept all 2000 bytes, wait in vain for a reply, and then see the
    // transmit ring empty within 500 waits of 10 ms.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(plov::CommWriteString(reinterpret_cast<const uint8_t*>(block.data()), 2000), 2000);
      EXPECT_EQ(plov::ttrap(50, "\x06", kEnd), plov::kWaitTimedOut);
      for (int wait = 0; wait < 500 && plov::TheComm().txCount.load() != 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_EQ(plov::TheComm().txCount.load(), 0) << "the block left the transmit ring";
    }
    plov::CommClose();
    EXPECT_EQ(plov::OpenComPort(c.digit, 38400, 'N', 8, 1), -1) << "gone at the next open";
  }
  // The pty pair's two descriptors and the listener were closed during the test, hence three fewer
  // than before.
  EXPECT_EQ(OpenDescriptorCount(), before - 3) << "the pty pair and the listener are closed too";
}

}  // namespace
