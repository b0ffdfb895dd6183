/*
 * Sets up and tears down a CUPS test queue for each test through a setup script, then waits on
 * what its jobs produce. SetUp first takes an exclusive flock on a shared lock file. It then finds
 * a free loopback port and passes the state directory and that port to the script's start.
 * TearDown runs stop only once start has been attempted. Captured and PdfFiles poll the state
 * directory until the expected output shows up or their time runs out, and return whatever they
 * found by then.
 */
#include "support/cups_queue.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/loopback.h"
#include "support/wait_until.h"

namespace testing_pc {

int SilentListener(posix::UniqueFd& fd) {
  int port = -1;
  fd.reset(ListenOnLoopback(4, &port));
  return fd.valid() ? port : -1;
}

void CupsQueue::SetUp() {
  // One test at a time owns the queue (ctest runs tests side by side).
  lock_.reset(open("/tmp/plovcard-cups-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  ASSERT_TRUE(lock_.valid());
  // Tries the non-blocking lock every 100 ms for up to 120000 ms; the lock is held for as long as
  // lock_ keeps the descriptor open.
  bool locked = WaitUntil([&] { return flock(lock_.get(), LOCK_EX | LOCK_NB) == 0; }, 120000, 100);
  if (!locked) GTEST_SKIP() << "another test kept the CUPS queue for two minutes";
  state_ = (dir_.path() / "cups").string();
  capture_ = state_ + "/capture.bin";
  posix::UniqueFd probe;
  // Binding shows the port is free; the socket is closed right away so the script's service can
  // listen on it.
  int port = SilentListener(probe);  // a free port, given back at once
  probe.reset();
  ASSERT_GT(port, 0);
  std::string err = dir_.File("setup.err");
  int rc = Script("start " + state_ + " " + std::to_string(port), err);
  // Set even when start fails, so TearDown runs stop in either case.
  started_ = true;
  if (rc != 0) GTEST_SKIP() << "no CUPS queue for the test: " << TempDir::ReadBytes(err);
}

void CupsQueue::TearDown() {
  if (started_) Script("stop " + state_, dir_.File("stop.err"));
}

int CupsQueue::Script(const std::string& args, const std::string& err) {
  std::string command = "bash '" PLOV_SOURCE_DIR "/scripts/cups-test-setup.sh' " + args +
                        " >/dev/null 2>'" + err + "'";
  return std::system(command.c_str());
}

void CupsQueue::Run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

std::string CupsQueue::Captured(size_t size) {
  std::string bytes;
  WaitUntil(
      [&] {
        // Rereads the whole capture on each poll; after 30 s the shorter content is returned as it
        // is, so callers must check its size.
        bytes = TempDir::ReadBytes(capture_);
        return bytes.size() >= size;
      },
      30000, 100);
  return bytes;
}

bool CupsQueue::HasPdfQueue() {
  return std::system("lpstat -p PLOVPDF >/dev/null 2>&1") == 0;
}

std::vector<std::string> CupsQueue::PdfFiles(size_t count) {
  std::vector<std::string> files;
  WaitUntil(
      [&] {
        files.clear();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(state_ + "/pdf", error)) {
          if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
        }
        // Idle means lpstat lists no jobs left on PLOVPDF; enough files alone do not end the wait.
        bool idle = std::system("test -z \"$(lpstat -o PLOVPDF 2>/dev/null)\"") == 0;
        return files.size() >= count && idle;
      },
      60000, 100);
  // Ordered by modification time, so the oldest file comes first.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
  });
  return files;
}

}  // namespace testing_pc
