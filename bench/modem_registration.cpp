// A whole registration by modem with the real programs: the card (test
// mode, in a tmux terminal of 80 x 25) on COM1 through plovmodem's pty to
// plovrecv. Timed from Enter at the outside-line prompt to the success
// dialog; printed beside the pauses and time-outs the modem dialogue
// prescribes, and the card's CPU time over the same stretch.
//
//   bench_modem_registration [runs]      (default 3)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "process_figures.h"
#include "support/card_process.h"
#include "support/child_process.h"
#include "support/plov_caller.h"
#include "support/plovmodem_process.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTick = 65536.0 / 1193180.0;  // seconds per BIOS tick

// What the dialogue waits on purpose, in BIOS ticks as the card counts them,
// when a pty (no DTR) carries the call and every reply comes at once.
struct Prescribed {
  const char* what;
  int ticks;
};
constexpr Prescribed kPrescribed[] = {
    {"pause after opening the port (1 s)", 18},
    {"pause after the modem set-up (500 ms)", 9},
    {"DTR drop unanswered on a pty (2 s time-out)", 36},
    {"silence before +++ (1 s)", 18},
    {"silence after +++ (1 s)", 18},
    {"pause before ATH (250 ms)", 4},
};

struct Figures {
  double wall = 0;
  double cpu = 0;
};

bool OneRegistration(Figures& f) {
  testing_pc::TempDir dir;
  testing_pc::RecvProcess recv;
  if (!recv.started()) {
    std::fprintf(stderr, "plovrecv did not start:\n%s", recv.Log().c_str());
    return false;
  }
  testing_pc::ModemProcess modem(
      dir.File("modem"), {"--dial", "18005550199=127.0.0.1:" + std::to_string(recv.port())});
  if (!modem.started()) return false;
  testing_pc::TempDir::WriteBytes(
      dir.File("PLOVTEST.DAT"),
      "SKYRIFT\tAda\tLovelace\t1 Analytical Way\t\tLondon\tUK\tW1\tUK\t"
      "\t36\tFemale\t\tada\texample.org\t121226\t80486\t8\tVGA\tNone\tNo \tYes\t"
      "No \tNo \t540\tX              \t>3\tX                   \t\r\n");
  testing_pc::TmuxSession tmux(testing_pc::CardExecCommand(
      dir.path().string(),
      {"PLOVCARD_COM1=" + dir.File("modem"), "PLOVCARD_COM2=/nonexistent",
       "PLOVCARD_COM3=/nonexistent", "PLOVCARD_COM4=/nonexistent"},
      "-t"));
  if (!tmux.WaitFor("Register Later")) return false;
  tmux.Send("Enter");
  if (!tmux.WaitFor("outside line")) return false;
  int card = tmux.PanePid();
  double cpu0 = bench::ProcessCpuSeconds(card);
  auto t0 = Clock::now();
  tmux.Send("Enter");
  bool ok = tmux.WaitFor("Registration Successful!", 120000);
  f.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  f.cpu = bench::ProcessCpuSeconds(card) - cpu0;
  tmux.Send("c");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  if (runs < 1) runs = 1;
  if (!testing_pc::TmuxSession::Available()) {
    std::puts("tmux is not installed: nothing measured");
    return 0;
  }
  int ticks = 0;
  std::puts("Pauses and time-outs the modem dialogue prescribes on a pty:");
  for (const Prescribed& p : kPrescribed) {
    std::printf("  %-46s %5.2f s\n", p.what, p.ticks * kTick);
    ticks += p.ticks;
  }
  double prescribed = ticks * kTick;
  std::printf("  %-46s %5.2f s\n", "total", prescribed);
  std::puts("");
  std::puts("run   wall (s)   above prescribed (s)   card CPU (s)   CPU / wall");
  double wallSum = 0, cpuSum = 0;
  int done = 0;
  for (int i = 1; i <= runs; ++i) {
    Figures f;
    if (!OneRegistration(f)) {
      std::printf("%3d   registration did not complete\n", i);
      continue;
    }
    ++done;
    wallSum += f.wall;
    cpuSum += f.cpu;
    std::printf("%3d   %8.2f   %20.2f   %12.4f   %9.2f%%\n", i, f.wall, f.wall - prescribed, f.cpu,
                100.0 * f.cpu / f.wall);
  }
  if (done > 0) {
    std::printf("mean  %8.2f   %20.2f   %12.4f   %9.2f%%\n", wallSum / done,
                wallSum / done - prescribed, cpuSum / done, 100.0 * cpuSum / wallSum);
  }
  return done == runs ? 0 : 1;
}
