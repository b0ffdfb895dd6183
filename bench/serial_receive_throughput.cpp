// Receive throughput of the whole path: pty flood -> I/O thread -> UART ->
// IRQ handler -> receive ring -> main line. The line delivers at its
// programmed rate, so the figures show whether the path keeps up with the
// line (chars/s near the line's, nothing lost) and what it costs in CPU.
// First a reader that drains the ring, then ttrap scanning a flood for the
// reply at its end. The CPU counted is the card's threads' (its main line and
// the serial I/O thread), not the bench's thread that feeds the pty.

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_pty.h"
#include "modem/ttrap.h"
#include "pc/pc.h"

namespace {

constexpr double kSeconds = 4.0;

// Writes text into the pty's far end on a thread of its own, whose CPU is
// left out of the figures.
struct Flooder {
  explicit Flooder(int farEnd) : fd(farEnd) {}
  int fd;
  std::atomic<bool> stop{false};
  std::atomic<pid_t> tid{0};
  std::thread thread;

  void Start(const std::string& text) {
    thread = std::thread([this, &text] {
      tid = static_cast<pid_t>(::gettid());
      Run(text);
    });
    while (tid == 0) std::this_thread::yield();
  }
  // CPU seconds of the process without the feeding thread.
  double CardCpuSeconds() const { return bench::CpuSecondsExcept({tid.load()}); }
  void Run(const std::string& text) {
    for (size_t done = 0; done < text.size() && !stop;) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
      }
    }
  }
};

void Drain(uint16_t divisor) {
  bench::PtyPc pc;
  plov::CommSetRate(divisor);
  plov::TheComm().rxLost = 0;
  Flooder flooder(pc.master.get());
  std::string noise(1 << 20, 'x');
  flooder.Start(noise);
  size_t got = 0;
  uint8_t buffer[2304];
  auto start = std::chrono::steady_clock::now();
  double cpuBefore = flooder.CardCpuSeconds();
  double allBefore = bench::ProcessCpuSeconds(getpid());
  while (bench::Seconds(start) < kSeconds) {
    int n = plov::CommReadString(buffer, sizeof buffer);
    if (n == 0) pc::ThePc().Idle();
    got += static_cast<size_t>(n);
  }
  double wall = bench::Seconds(start);
  double cpu = flooder.CardCpuSeconds() - cpuBefore;
  double all = bench::ProcessCpuSeconds(getpid()) - allBefore;
  flooder.stop = true;
  flooder.thread.join();
  std::printf(
      "drain at %6u bps: %8.0f chars/s (line %5.0f), lost %u, cpu/wall %.1f %% (with the feeder "
      "%.1f %%)\n",
      115200u / divisor, static_cast<double>(got) / wall, 11520.0 / divisor,
      plov::TheComm().rxLost.load(), 100.0 * cpu / wall, 100.0 * all / wall);
}

void Scan(uint16_t divisor, size_t bytes) {
  bench::PtyPc pc;
  plov::CommSetRate(divisor);
  plov::TheComm().rxLost = 0;
  Flooder flooder(pc.master.get());
  std::string flood(bytes, 'x');
  flood += "END";
  flooder.Start(flood);
  auto start = std::chrono::steady_clock::now();
  double cpuBefore = flooder.CardCpuSeconds();
  double allBefore = bench::ProcessCpuSeconds(getpid());
  int result = plov::ttrap(6000, "END", static_cast<const char*>(nullptr));
  double wall = bench::Seconds(start);
  double cpu = flooder.CardCpuSeconds() - cpuBefore;
  double all = bench::ProcessCpuSeconds(getpid()) - allBefore;
  flooder.thread.join();
  std::printf(
      "ttrap at %6u bps: %zu chars in %.3f s = %.0f chars/s, result %d, lost %u, cpu/wall %.1f "
      "%% (with the feeder %.1f %%)\n",
      115200u / divisor, flood.size(), wall, static_cast<double>(flood.size()) / wall, result,
      plov::TheComm().rxLost.load(), 100.0 * cpu / wall, 100.0 * all / wall);
}

}  // namespace

int main() {
  Drain(3);
  Drain(1);
  Scan(3, 3 * 3840);
  Scan(1, 3 * 11520);
  return 0;
}
