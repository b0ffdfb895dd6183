#include "host/cups_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "card/printer_output.h"
#include "card/record.h"
#include "host/printer_io.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

using host::CupsPrinterLink;
using host::CupsServer;
using testing_pc::TempDir;

constexpr uint8_t kReady = pc::kPrinterNotBusy | pc::kPrinterSelected;

// A loopback socket that listens and never answers; its port.
int SilentListener(host::PrinterFd& fd) {
  fd.Reset(socket(AF_INET, SOCK_STREAM, 0));
  if (!fd.valid()) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd.get(), 4) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return -1;
  }
  return ntohs(addr.sin_port);
}

TEST(CupsPrinter, NoServerIsATimeOutAndThePageIsKept) {
  TempDir dir;
  CupsServer nowhere;
  nowhere.host = dir.File("no-cupsd.sock");
  auto link = std::make_unique<CupsPrinterLink>("PLOVRAW", nowhere);
  CupsPrinterLink& cups = *link;
  EXPECT_EQ(cups.Init(), pc::kPrinterTimeOut);
  cups.Write('A');
  EXPECT_EQ(cups.Write('\f'), pc::kPrinterTimeOut);
  EXPECT_EQ(cups.pendingBytes(), 1u) << "the page waits for the form feed to be sent again";

  testing_pc::FakePc fake;
  pc::PrinterBios bios;
  bios.Attach(0, std::move(link));
  fake.pc.printers = &bios;
  int port = -1;
  EXPECT_EQ(plov::FindPrinter(port), 112);
}

TEST(CupsPrinter, AServerThatNeverAnswersGivesATimeOutNotAHang) {
  host::PrinterFd listener;
  int port = SilentListener(listener);
  ASSERT_GT(port, 0);
  CupsServer silent{"127.0.0.1", port, 500, 1.0};
  CupsPrinterLink cups("PLOVRAW", silent);
  EXPECT_EQ(cups.Init() & pc::kPrinterSelected, 0);
  EXPECT_NE(cups.Init() & pc::kPrinterTimeOut, 0);
  cups.Write('A');
  EXPECT_NE(cups.Write('\f') & pc::kPrinterTimeOut, 0);
}

// A raw queue PLOVRAW on the local CUPS server whose jobs land in a file
// (scripts/cups-test-setup.sh). Skipped where no scheduler can be had.
class CupsQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    // One test at a time owns the queue (ctest runs tests side by side).
    lock_.Reset(open("/tmp/plovcard-cups-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    ASSERT_TRUE(lock_.valid());
    bool locked = false;
    for (int i = 0; i < 1200 && !locked; ++i) {
      locked = flock(lock_.get(), LOCK_EX | LOCK_NB) == 0;
      if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!locked) GTEST_SKIP() << "another test kept the CUPS queue for two minutes";
    state_ = (dir_.path() / "cups").string();
    capture_ = state_ + "/capture.bin";
    host::PrinterFd probe;
    int port = SilentListener(probe);  // a free port, given back at once
    probe.Reset();
    ASSERT_GT(port, 0);
    std::string err = dir_.File("setup.err");
    int rc = Script("start " + state_ + " " + std::to_string(port), err);
    started_ = true;
    if (rc != 0) GTEST_SKIP() << "no CUPS queue for the test: " << TempDir::ReadBytes(err);
  }
  void TearDown() override {
    if (started_) Script("stop " + state_, dir_.File("stop.err"));
  }

  static int Script(const std::string& args, const std::string& err) {
    std::string command = "bash '" PLOV_SOURCE_DIR "/scripts/cups-test-setup.sh' " + args +
                          " >/dev/null 2>'" + err + "'";
    return std::system(command.c_str());
  }
  static void Run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
  }

  // The capture once it holds at least size bytes (30 s at the most).
  std::string Captured(size_t size) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
      bytes = TempDir::ReadBytes(capture_);
      if (bytes.size() >= size) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return bytes;
  }

  host::PrinterFd lock_;  // released last, after the queue is gone
  TempDir dir_;
  std::string state_;
  std::string capture_;
  bool started_ = false;
};

TEST_F(CupsQueue, PrintsTheCardAsOneRawJobAndReportsARejectingQueue) {
  testing_pc::FakePc fake;
  pc::PrinterBios bios;
  bios.Attach(0, std::make_unique<CupsPrinterLink>("PLOVRAW"));
  fake.pc.printers = &bios;
  plov::TheRecord() = {};
  plov::ResetPublisher();
  plov::TheRecord().lastName.Set("Lovelace");
  std::string card = dir_.File("PLOVCARD.TXT");

  ASSERT_EQ(plov::PrintCard(card.c_str()), 0);
  std::string page = TempDir::ReadBytes(card) + "\r\f";
  EXPECT_EQ(Captured(page.size()), page);

  Run("cupsreject PLOVRAW");
  EXPECT_EQ(plov::PrintCard(card.c_str()), 112) << "not offered as a printer";
  int port = 0;
  EXPECT_EQ(plov::PrintTextFile(card.c_str(), port), 114);

  // The queue starts rejecting between the page's first byte and its end.
  Run("cupsaccept PLOVRAW");
  CupsPrinterLink link("PLOVRAW");
  ASSERT_EQ(link.Init(), kReady);
  for (char c : std::string("late\r\n")) link.Write(static_cast<uint8_t>(c));
  Run("cupsreject PLOVRAW");
  EXPECT_EQ(link.Write('\f'), pc::kPrinterIoError);
  Run("cupsaccept PLOVRAW");
  EXPECT_EQ(link.Write('\f'), kReady) << "the kept page goes out on the next try";
  EXPECT_EQ(Captured(page.size() + 7), page + "late\r\n\f") << "once, not twice";
  plov::TheRecord() = {};
}

TEST_F(CupsQueue, TheDefaultQueueIsTheUsersOrNone) {
  // LPDEST names the user's default queue without touching the server's.
  setenv("LPDEST", "PLOVRAW", 1);
  EXPECT_TRUE(host::CupsHasDefaultDestination());
  CupsPrinterLink byDefault("");
  EXPECT_EQ(byDefault.Init(), kReady);
  setenv("LPDEST", "PLOVNOSUCHQUEUE", 1);
  EXPECT_FALSE(host::CupsHasDefaultDestination());
  EXPECT_EQ(byDefault.Init(), pc::kPrinterIoError);
  unsetenv("LPDEST");
}

}  // namespace
