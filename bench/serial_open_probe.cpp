// What opening a COM port costs now that each open of the port opens the
// host line: open + close alone, open + probe (the search's "ATE1V1Q0" and
// "OK") at 38400 and at 2400 against a modem answering on a pty, and the
// process's descriptors before and after each hundred.

#include <poll.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "bench_pty.h"
#include "modem/search.h"
#include "modem/ttrap.h"
#include "serial/timing.h"
#include "support/pty_pair.h"

namespace {

using testing_pc::OpenDescriptorCount;

// Answers every probe on the master side with its echo and OK.
class Modem {
 public:
  explicit Modem(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Modem() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    std::string heard;
    char buffer[256];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      heard.append(buffer, static_cast<size_t>(n));
      for (size_t at; (at = heard.find("ATE1V1Q0\r")) != std::string::npos;) {
        heard.erase(0, at + 9);
        static const std::string reply = "ATE1V1Q0\r\r\nOK\r\n";
        [[maybe_unused]] ssize_t w = ::write(fd_, reply.data(), reply.size());
      }
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

int main() {
  constexpr int kRounds = 100;
  bench::PtyPc pc;
  plov::CommClose();  // from here on every open opens the line
  plov::TimersReset();
  Modem modem(pc.master.get());

  int fds = OpenDescriptorCount();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    if (plov::OpenComPort("1", 38400, 'N', 8, 1) != 0) return 1;
    plov::CommClose();
  }
  std::printf("open + close:           %7.3f ms each; descriptors %d before, %d after %d\n",
              1000.0 * bench::Seconds(start) / kRounds, fds, OpenDescriptorCount(), kRounds);

  struct Run {
    const char* name;
    int32_t rate;  // a requested rate whose search starts at the wanted one
  };
  for (Run run : {Run{"open + probe at 38400:", 28800}, Run{"open + probe at 2400: ", 2400}}) {
    fds = OpenDescriptorCount();
    int found = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      int32_t rate = run.rate;
      found += plov::ProbePort(1, rate, 100);
    }
    std::printf("%s %7.3f ms each; %d of %d found; descriptors %d before, %d after\n", run.name,
                1000.0 * bench::Seconds(start) / kRounds, found, kRounds, fds,
                OpenDescriptorCount());
  }
  plov::ReleaseMatchSlots();
  return 0;
}
