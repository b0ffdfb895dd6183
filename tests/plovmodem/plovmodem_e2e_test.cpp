// The real plovmodem program on its pseudo-terminal, dialling a TCP server
// that the test runs on the loopback interface.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"
#include "support/loopback_server.h"
#include "support/plovmodem_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing_pc::LoopbackServer;
using testing_pc::TempDir;

using testing_pc::ModemProcess;

// The plovmodem program telling its dialogue in a log file.
testing_pc::ModemOptions LoggingTo(const fs::path& logFile) {
  // quiet is false so the program writes its command dialogue to the log that tests search, for
  // example for "AT -> OK".
  return {.quiet = false, .logPath = logFile.string()};
}

// The computer's end of the line: the pty slave, opened through the link.
class Terminal {
 public:
  // O_NONBLOCK means reads and writes never block, so Send and Expect wait with poll. Raw mode
  // passes "\r" and other bytes unchanged, with no local echo. If tcgetattr fails, the default
  // terminal settings stay.
  explicit Terminal(const fs::path& link) {
    fd_ = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open() const { return fd_ >= 0; }
  // What the card does when CONNECT names another speed.
  void SetSpeed(speed_t speed) {
    // TCSADRAIN applies the new speed only after pending output has been sent.
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfsetspeed(&tio, speed);
    ::tcsetattr(fd_, TCSADRAIN, &tio);
  }

  // Keeps writing until every byte is out. On a short write or EAGAIN it polls up to 100 ms for
  // room and tries again, with no overall limit.
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
      }
    }
  }

  // Reads until `text` has arrived; true when it did within the limit. What
  // came up to and including it is taken out of the buffer.
  bool Expect(std::string_view text, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Erasing through the match means a later Expect looks only at newer bytes; anything before
      // the match is discarded too.
      if (auto at = seen_.find(text); at != std::string::npos) {
        seen_.erase(0, at + text.size());
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      // A poll timeout or interruption loops back to check the deadline again.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) seen_.append(buffer, static_cast<size_t>(n));
    }
  }
  // The unconsumed bytes, printed by failing expectations.
  const std::string& seen() const { return seen_; }
  // What arrived after the last expected text, taken out of the buffer.
  std::string TakeSeen() { return std::exchange(seen_, {}); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string seen_;
};

// Each test gets a fresh TempDir holding the link and the log. modem_ is empty until Start, so
// tests that run their own ModemProcess never start this one.
class PlovmodemProgram : public testing::Test {
 protected:
  // Starts the program with these arguments after --link.
  void Start(std::vector<std::string> extra) {
    // The link path comes first and the test's extra arguments follow.
    modem_.emplace(link().string(), extra, LoggingTo(dir_.path() / "modem.log"));
    ASSERT_TRUE(modem_->started()) << Log();
  }
  fs::path link() const { return dir_.path() / "ttyMODEM"; }
  std::string Log() const { return TempDir::ReadBytes(dir_.File("modem.log")); }

  TempDir dir_;
  std::optional<ModemProcess> modem_;
};

TEST_F(PlovmodemProgram, AnswersCommandsAcrossReopensOfTheLine) {
  // The target "gone" does not exist, so this dangling link must be replaced at start-up rather
  // than refused.
  fs::create_symlink(dir_.path() / "gone", link());  // left behind by an earlier run
  Start({});
  {
    Terminal card(link());
    ASSERT_TRUE(card.open());
    card.Send("AT\r");
    EXPECT_TRUE(card.Expect("AT\r\r\nOK\r\n")) << card.seen();
    card.Send("ATE1V1Q0\r");
    EXPECT_TRUE(card.Expect("ATE1V1Q0\r\r\nOK\r\n")) << card.seen();
  }
  // Each Terminal closes at the end of its iteration. Expect looks for the OK substring, so it
  // passes whether or not the reply is echoed.
  for (int i = 0; i < 3; ++i) {
    Terminal card(link());
    card.Send("ATE0\r");
    EXPECT_TRUE(card.Expect("\r\nOK\r\n")) << "reopen " << i << ": " << card.seen();
  }
  Terminal card(link());
  // A 302-character command line is over the limit and answers ERROR. The next line still works.
  card.Send("AT" + std::string(300, 'E') + "\r");
  EXPECT_TRUE(card.Expect("\r\nERROR\r\n")) << card.seen();
  card.Send("ATI\r");
  EXPECT_TRUE(card.Expect("\r\nOK\r\n")) << card.seen();

  // A clean stop exits with 0 and removes the link it made.
  EXPECT_EQ(modem_->Stop(), 0);
  EXPECT_FALSE(fs::is_symlink(link())) << "the link goes with the program";
  EXPECT_NE(Log().find("AT -> OK"), std::string::npos) << Log();
}

TEST_F(PlovmodemProgram, CallCarriesDataAndEndsWithEscapeAndHangUp) {
  LoopbackServer receiver(LoopbackServer::Mode::kEcho);
  Start({"--dial", "18005551234=" + receiver.address()});
  Terminal card(link());
  // "9," reaches the 18005551234 entry through the rule about digits after the last comma.
  card.Send("ATDT9,18005551234\r");
  ASSERT_TRUE(card.Expect("\r\nCONNECT 2400\r\n")) << card.seen() << Log();

  card.Send("LOGIN\r\n");
  EXPECT_TRUE(card.Expect("LOGIN\r\n")) << "the echo server's answer";
  // Changes only the terminal's speed setting; the data that follows must still pass unchanged.
  card.SetSpeed(B1200);
  card.Send("BLOCK\r\n");
  EXPECT_TRUE(card.Expect("BLOCK\r\n")) << "a new line speed changes nothing";
  EXPECT_EQ(receiver.received(), "LOGIN\r\nBLOCK\r\n");

  // More than the one-second guard before "+++" and a 3 s limit for the trailing guard. The "+++"
  // that Expect sees is the copy the echo server sends back.
  std::this_thread::sleep_for(1100ms);
  card.Send("+++");
  EXPECT_TRUE(card.Expect("+++\r\nOK\r\n", 3s)) << card.seen();
  card.Send("ATH\r");
  EXPECT_TRUE(card.Expect("ATH\r\r\nOK\r\n")) << card.seen();
  EXPECT_TRUE(receiver.WaitForClose(2s)) << "the receiver sees the hang-up";
}

TEST_F(PlovmodemProgram, ClosingTheLineMidCallHangsUp) {
  LoopbackServer receiver(LoopbackServer::Mode::kEcho);
  // --default sends any dialled number to this receiver.
  Start({"--default", receiver.address()});
  {
    Terminal card(link());
    card.Send("ATDT5551234\r");
    ASSERT_TRUE(card.Expect("\r\nCONNECT 2400\r\n")) << card.seen();
    card.Send("block 1");
    // 7 is the length of "block 1". Leaving the scope closes the card mid-call.
    ASSERT_TRUE(receiver.WaitForReceived(7, 2s));
  }  // the card goes away without hanging up
  EXPECT_TRUE(receiver.WaitForClose(2s)) << Log();
  Terminal card(link());
  card.Send("AT\r");
  EXPECT_TRUE(card.Expect("AT\r\r\nOK\r\n")) << "the next user finds the modem in command mode";
  // Nothing from the call is left after the OK.
  EXPECT_EQ(card.TakeSeen(), "") << "nothing left over from the call";
  EXPECT_EQ(receiver.received(), "block 1");
}

TEST_F(PlovmodemProgram, UnknownOrRefusingNumbersAnswerNoCarrier) {
  // A port nobody listens on, so the connection is refused.
  const std::string closedPort = "127.0.0.1:" + std::to_string(testing_pc::UnusedLoopbackPort());

  Start({"--dial", "5550000=busy", "--dial", "5551111=" + closedPort});
  Terminal card(link());
  card.Send("ATDT5559999\r");
  EXPECT_TRUE(card.Expect("\r\nNO CARRIER\r\n")) << card.seen();
  card.Send("ATDT5550000\r");
  EXPECT_TRUE(card.Expect("\r\nBUSY\r\n")) << card.seen();
  card.Send("ATDT5551111\r");
  // The 3 s limit shows the refusal answers at once, not after the S7 deadline.
  EXPECT_TRUE(card.Expect("\r\nNO CARRIER\r\n", 3s)) << "refused at once, not after S7";
  card.Send("AT\r");
  EXPECT_TRUE(card.Expect("AT\r\r\nOK\r\n")) << card.seen();
}

TEST_F(PlovmodemProgram, RemoteHangUpOrResetAnswersNoCarrier) {
  // One server closes the connection after accepting it; the other resets it.
  LoopbackServer closing(LoopbackServer::Mode::kHangUp);
  LoopbackServer resetting(LoopbackServer::Mode::kReset);
  Start({"--dial", "1=" + closing.address(), "--dial", "2=" + resetting.address()});
  Terminal card(link());
  card.Send("ATDT1\r");
  ASSERT_TRUE(card.Expect("\r\nCONNECT 2400\r\n")) << card.seen();
  EXPECT_TRUE(card.Expect("\r\nNO CARRIER\r\n")) << card.seen();
  // A reset can come so soon that the call never counts as connected; it
  // ends with NO CARRIER all the same.
  card.Send("ATDT2\r");
  EXPECT_TRUE(card.Expect("\r\nNO CARRIER\r\n")) << card.seen();
  card.Send("AT\r");
  EXPECT_TRUE(card.Expect("AT\r\r\nOK\r\n")) << card.seen();
}

TEST_F(PlovmodemProgram, BulkDataArrivesWholeBothWays) {
  // Both sides send more than every buffer on the way holds, so each
  // direction has to wait for the other at times.
  auto pattern = [](size_t size, unsigned seed) {
    // Values follow (i*7+seed) mod 251, so the two directions differ and a shifted or lost byte
    // shows up.
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + seed) % 251);
    return s;
  };
  const std::string down = pattern(1 << 20, 3);
  const std::string up = pattern(1 << 20, 5);
  LoopbackServer receiver(LoopbackServer::Mode::kSink, down);
  Start({"--default", receiver.address(), "--quiet"});
  Terminal card(link());
  card.Send("ATDT1\r");
  ASSERT_TRUE(card.Expect("\r\nCONNECT 2400\r\n")) << card.seen();

  // Bytes already read past CONNECT belong to the download and start got.
  std::string got = card.TakeSeen();
  size_t sent = 0;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while ((got.size() < down.size() || sent < up.size()) && std::chrono::steady_clock::now() < end) {
    // POLLOUT is asked for only while upload data remains. The loop gives up after 30 s overall.
    pollfd p{card.fd(), static_cast<short>(POLLIN | (sent < up.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    if ((p.revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t n = ::read(card.fd(), buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    if ((p.revents & POLLOUT) != 0) {
      // Writes at most 4096 bytes per pass and advances only by what the pty accepted.
      const ssize_t n =
          ::write(card.fd(), up.data() + sent, std::min<size_t>(4096, up.size() - sent));
      if (n > 0) sent += static_cast<size_t>(n);
    }
  }
  // EXPECT_TRUE on equality prints only sizes, not megabyte strings, when the data differ.
  EXPECT_TRUE(got == down) << "received " << got.size() << " of " << down.size();
  EXPECT_TRUE(receiver.WaitForReceived(up.size(), 10s));
  EXPECT_TRUE(receiver.received() == up) << "sent " << receiver.received().size();
}

// A symlink whose target exists is someone's: a second emulator on the same
// path, or a link the user made. Either is refused and left as it was.
TEST_F(PlovmodemProgram, RefusesALiveLinkAndLeavesIt) {
  Start({});
  // The target of the first program's link, used to check later that the refused second run left
  // it untouched.
  const fs::path firstTarget = fs::read_symlink(link());
  ModemProcess second(link().string(), {}, LoggingTo(dir_.path() / "second.log"));
  // The second program finds a live link, exits with 1 and leaves it in place.
  EXPECT_EQ(second.Wait(), 1);
  std::ifstream secondLog(dir_.path() / "second.log");
  const std::string said(std::istreambuf_iterator<char>(secondLog), {});
  EXPECT_NE(said.find("not replacing it"), std::string::npos) << said;
  EXPECT_EQ(fs::read_symlink(link()), firstTarget);
  Terminal card(link());
  card.Send("AT\r");
  EXPECT_TRUE(card.Expect("OK\r\n")) << "the first emulator is still reachable";

  const fs::path userLink = dir_.path() / "userlink";
  { std::ofstream(dir_.path() / "notes") << "mine"; }
  fs::create_symlink(dir_.path() / "notes", userLink);
  // A user's link to an existing file is refused the same way, and neither the link nor the file
  // changes.
  ModemProcess third(userLink.string(), {}, LoggingTo(dir_.path() / "third.log"));
  EXPECT_EQ(third.Wait(), 1);
  EXPECT_EQ(fs::read_symlink(userLink), dir_.path() / "notes");
  std::ifstream notes(dir_.path() / "notes");
  std::string content;
  notes >> content;
  EXPECT_EQ(content, "mine");
}

// A link put in the emulator's place while it runs is not its to remove.
TEST_F(PlovmodemProgram, LeavesALinkItDidNotMakeAtExit) {
  Start({});
  // The link is replaced while the program runs. A clean stop still exits 0 and leaves the new
  // link alone.
  fs::remove(link());
  fs::create_symlink(dir_.path() / "elsewhere", link());
  EXPECT_EQ(modem_->Stop(), 0);
  ASSERT_TRUE(fs::is_symlink(link()));
  EXPECT_EQ(fs::read_symlink(link()), dir_.path() / "elsewhere");
}

TEST_F(PlovmodemProgram, LeavesAFileInTheWayAlone) {
  { std::ofstream(link()) << "precious"; }
  // A regular file at the link path makes start-up fail with 1, keeps the file's contents and logs
  // "not a symlink".
  ModemProcess modem(link().string(), {}, LoggingTo(dir_.path() / "modem.log"));
  EXPECT_EQ(modem.Wait(), 1);
  std::ifstream in(link());
  std::string content;
  in >> content;
  EXPECT_EQ(content, "precious");
  EXPECT_NE(Log().find("not a symlink"), std::string::npos) << Log();
}

}  // namespace
