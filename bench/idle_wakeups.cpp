// How often the card wakes up and how much CPU it takes while it only waits
// for a key: the real card at the invitation on an 80 x 25 pseudo-terminal,
// watched for ten seconds (voluntary context switches of all its threads,
// from /proc), and its peak resident memory there, beside dialog(1) showing
// a menu on a pty of its own in the same run where it is installed.
//
//   bench_idle_wakeups [seconds]      (default 10)

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "process_figures.h"
#include "support/card_process.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads whatever the card writes for ms milliseconds.
size_t Drain(int fd, int ms) {
  size_t total = 0;
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  char buf[8192];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  testing_pc::TempDir dir;
  testing_pc::ChildProcess card = testing_pc::StartCardOnPty(dir.path().string(), "xterm-256color");
  if (!card.running()) {
    std::perror("forkpty");
    return 1;
  }
  const pid_t pid = card.pid();
  const int master = card.master();
  size_t first = Drain(master, 1500);  // the invitation is up
  long peakKb = bench::PeakKb(pid);
  long dialogKb = -1;
  if (std::system("command -v dialog >/dev/null 2>&1") == 0) {
    testing_pc::ChildOptions options;
    options.onPty = true;
    options.env = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    testing_pc::ChildProcess dialog(
        {"/bin/sh", "-c", "exec dialog --menu Register 12 50 2 Now '' Later ''"}, options);
    Drain(dialog.master(), 1500);
    dialogKb = bench::PeakKb(dialog.pid());
    dialog.Kill();
  }
  long switchesBefore = bench::VoluntarySwitches(pid);
  double cpuBefore = bench::ProcessCpuSeconds(pid);
  auto start = Clock::now();
  size_t later = Drain(master, seconds * 1000);
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  long switches = bench::VoluntarySwitches(pid) - switchesBefore;
  double cpu = bench::ProcessCpuSeconds(pid) - cpuBefore;
  card.Terminate();
  Drain(master, 200);
  card.Wait();
  std::printf(
      "the card at the invitation, waiting for a key, %.1f s (first screen %zu B, %zu B after)\n",
      wall, first, later);
  std::printf("voluntary context switches   %ld (%.2f per second)\n", switches,
              static_cast<double>(switches) / wall);
  std::printf("CPU                          %.3f s (%.3f %%)\n", cpu, 100.0 * cpu / wall);
  std::printf("peak RSS at the invitation   %.2f MB\n", static_cast<double>(peakKb) / 1024);
  if (dialogKb >= 0)
    std::printf("peak RSS of dialog(1), menu  %.2f MB\n", static_cast<double>(dialogKb) / 1024);
  return 0;
}
