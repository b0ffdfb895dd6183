// A whole call through the real plovmodem on its pseudo-terminal: the modem
// is found on COM1, dials a TCP server the test runs, carries data both ways
// and hangs up (a pty has no DTR, so by the escape and ATH). Skipped when
// plovmodem has not been built.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/serial_ports.h"
#include "host/sleeping_platform.h"
#include "host/unique_fd.h"
#include "host/wall_clock.h"
#include "modem/dial.h"
#include "modem/search.h"
#include "modem/ttrap.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "support/loopback.h"
#include "transfer/status.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
constexpr const char* kEnd = nullptr;

// Accepts one call, answers "WELCOME\r\n", and keeps what it hears.
class Receiver {
 public:
  Receiver() {
    listener_ = host::UniqueFd(testing_pc::ListenOnLoopback(1, &port_));
    thread_ = std::thread([this] { Serve(); });
  }
  ~Receiver() {
    stop_ = true;
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }

 private:
  void Serve() {
    host::UniqueFd call;
    while (!stop_) {
      pollfd p{call.valid() ? call.get() : listener_.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      if (!call.valid()) {
        call = host::UniqueFd(::accept(listener_.get(), nullptr, nullptr));
        if (call.valid()) {
          [[maybe_unused]] ssize_t n = ::send(call.get(), "WELCOME\r\n", 9, MSG_NOSIGNAL);
        }
        continue;
      }
      char buffer[256];
      ssize_t n = ::recv(call.get(), buffer, sizeof buffer, 0);
      if (n <= 0) {
        call.reset();
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      heard_.append(buffer, static_cast<size_t>(n));
    }
  }
  host::UniqueFd listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string heard_;
  std::thread thread_;
};

class PlovModem {
 public:
  PlovModem(const fs::path& link, const std::string& destination) {
    std::string program = std::string(PLOV_BIN_DIR) + "/plovmodem";
    std::vector<std::string> args = {
        program,           "--link", link.string(), "--dial", "5550199=" + destination,
        "--connect-speed", "14400",  "--quiet"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
  }
  ~PlovModem() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST(PlovModemCall, SearchDialTalkAndHangUp) {
  if (!fs::exists(std::string(PLOV_BIN_DIR) + "/plovmodem")) GTEST_SKIP() << "no plovmodem";
  char pattern[] = "/tmp/plovcallXXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  fs::path dir = pattern;
  fs::path link = dir / "modem";
  Receiver receiver;
  {
    PlovModem modem(link, receiver.address());
    ASSERT_TRUE(modem.running());
    for (int i = 0; i < 100 && !fs::exists(link); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(link));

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
      EXPECT_NE(receiver.heard().find("card data\r"), std::string::npos) << receiver.heard();
      plov::CommClose();
    }
    plov::ReleaseMatchSlots();
  }
  fs::remove_all(dir);
}

}  // namespace
