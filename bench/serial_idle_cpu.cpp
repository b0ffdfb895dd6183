// CPU time of the whole process (main line and the line's I/O thread) while
// ttrap waits ten seconds on a silent line and ends by its time-out, and
// how often the process woke up meanwhile.

#include <cstdio>

#include "bench_pty.h"
#include "modem/ttrap.h"

int main() {
  bench::PtyPc pc;
  double cpuBefore = bench::ProcessCpuSeconds(getpid());
  long switchesBefore = bench::VoluntarySwitches(getpid());
  auto start = std::chrono::steady_clock::now();
  int result = plov::ttrap(1000, "OK", static_cast<const char*>(nullptr));
  double wall = bench::Seconds(start);
  double cpu = bench::ProcessCpuSeconds(getpid()) - cpuBefore;
  long switches = bench::VoluntarySwitches(getpid()) - switchesBefore;
  std::printf("ttrap(1000, \"OK\") on a silent pty: result %d\n", result);
  std::printf("wall %.3f s, cpu %.4f s, cpu/wall %.3f %%\n", wall, cpu, 100.0 * cpu / wall);
  std::printf("voluntary context switches %ld (%.2f per second)\n", switches,
              static_cast<double>(switches) / wall);
  return result == 126 ? 0 : 1;
}
