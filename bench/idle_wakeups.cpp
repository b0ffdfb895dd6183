// How often the card wakes up and how much CPU it takes while it only waits
// for a key: the real card at the invitation on an 80 x 25 pseudo-terminal,
// watched for ten seconds (voluntary context switches of all its threads,
// from /proc).
//
//   bench_idle_wakeups [seconds]      (default 10)

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_pty.h"

namespace {

using Clock = std::chrono::steady_clock;

// User and system CPU of the process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // Fields after the command: state is field 3; utime and stime are 14, 15.
  const char* p = text.c_str() + close + 2;
  long utime = 0, stime = 0;
  for (int field = 3; field <= 15 && *p != '\0'; ++field) {
    if (field == 14) utime = std::atol(p);
    if (field == 15) stime = std::atol(p);
    p = std::strchr(p, ' ');
    if (p == nullptr) break;
    ++p;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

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
  char dirTemplate[] = "/tmp/plovidle.XXXXXX";
  std::string dir = mkdtemp(dirTemplate);
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    std::string card = std::string(PLOV_BIN_DIR) + "/plovcard";
    execl(card.c_str(), "plovcard", "-f", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  size_t first = Drain(master, 1500);  // the invitation is up
  long switchesBefore = bench::VoluntarySwitches(pid);
  double cpuBefore = CpuSeconds(pid);
  auto start = Clock::now();
  size_t later = Drain(master, seconds * 1000);
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  long switches = bench::VoluntarySwitches(pid) - switchesBefore;
  double cpu = CpuSeconds(pid) - cpuBefore;
  kill(pid, SIGTERM);
  Drain(master, 200);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  std::printf(
      "the card at the invitation, waiting for a key, %.1f s (first screen %zu B, %zu B after)\n",
      wall, first, later);
  std::printf("voluntary context switches   %ld (%.2f per second)\n", switches,
              static_cast<double>(switches) / wall);
  std::printf("CPU                          %.3f s (%.3f %%)\n", cpu, 100.0 * cpu / wall);
  std::string cleanup = "rm -rf " + dir;
  return system(cleanup.c_str()) == 0 ? 0 : 1;
}
