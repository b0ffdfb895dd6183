// A whole registration by modem with the real programs: the card (test
// mode, in a tmux terminal of 80 x 25) on COM1 through plovmodem's pty to
// plovrecv. Timed from Enter at the outside-line prompt to the success
// dialog; printed beside the pauses and time-outs the modem dialogue
// prescribes, and the card's CPU time over the same stretch.
//
//   bench_modem_registration [runs]      (default 3)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

extern "C" char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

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

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

pid_t Spawn(std::vector<std::string> args, const std::string& logPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// CPU seconds a process has run (the scheduler's count, in nanoseconds).
double CpuSeconds(int pid) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/schedstat"));
  unsigned long long ns = 0;
  in >> ns;
  return static_cast<double>(ns) / 1e9;
}

class Tmux {
 public:
  Tmux(const std::string& command, const std::string& dir) {
    socket_ = "plovbench-" + std::to_string(getpid());
    config_ = dir + "/tmux.conf";
    std::ofstream(config_) << "set -g status off\nset -g remain-on-exit on\n";
    Call("new-session -d -x 80 -y 25 " + Quote(command));
  }
  ~Tmux() { Call("kill-server"); }
  std::string Call(const std::string& args) const {
    return testing_pc::RunCommand("tmux -u -L " + socket_ + " -f " + config_ + " " + args +
                                  " 2>/dev/null");
  }
  bool WaitFor(const std::string& text, int seconds) const {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      if (Call("capture-pane -p").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int PanePid() const { return std::atoi(Call("display-message -p '#{pane_pid}'").c_str()); }

 private:
  std::string socket_;
  std::string config_;
};

struct Figures {
  double wall = 0;
  double cpu = 0;
};

bool OneRegistration(const std::string& bin, Figures& f) {
  fs::path dir = fs::temp_directory_path() / ("plovbench-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string d = dir.string();
  bool ok = false;
  pid_t recv = Spawn({bin + "/plovrecv", "--listen", "127.0.0.1:0", "--db", d + "/recv.db"},
                     d + "/recv.log");
  std::string log;
  for (int i = 0; i < 500 && log.find("listening on 127.0.0.1:") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = ReadFile(d + "/recv.log");
  }
  size_t at = log.find("listening on 127.0.0.1:");
  pid_t modem = -1;
  if (at != std::string::npos) {
    std::string port = std::to_string(std::atoi(log.c_str() + at + 23));
    modem = Spawn({bin + "/plovmodem", "--link", d + "/modem", "--quiet", "--dial",
                   "18005550199=127.0.0.1:" + port},
                  d + "/modem.log");
    for (int i = 0; i < 500 && !fs::exists(d + "/modem"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ofstream(d + "/PLOVTEST.DAT", std::ios::binary)
        << "SKYRIFT\tAda\tLovelace\t1 Analytical Way\t\tLondon\tUK\tW1\tUK\t"
           "\t36\tFemale\t\tada\texample.org\t121226\t80486\t8\tVGA\tNone\tNo \tYes\t"
           "No \tNo \t540\tX              \t>3\tX                   \t\r\n";
    {
      Tmux tmux("cd " + Quote(d) + " && PLOVCARD_COM1=" + Quote(d + "/modem") +
                    " PLOVCARD_COM2=/nonexistent PLOVCARD_COM3=/nonexistent"
                    " PLOVCARD_COM4=/nonexistent exec " +
                    Quote(bin + "/plovcard") + " -f . -t",
                d);
      if (tmux.WaitFor("Register Later", 10)) {
        tmux.Call("send-keys Enter");
        if (tmux.WaitFor("outside line", 10)) {
          int card = tmux.PanePid();
          double cpu0 = CpuSeconds(card);
          auto t0 = Clock::now();
          tmux.Call("send-keys Enter");
          ok = tmux.WaitFor("Registration Successful!", 120);
          f.wall = std::chrono::duration<double>(Clock::now() - t0).count();
          f.cpu = CpuSeconds(card) - cpu0;
          tmux.Call("send-keys c");
        }
      }
    }
  }
  Stop(modem);
  Stop(recv);
  fs::remove_all(dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  if (runs < 1) runs = 1;
  if (system("command -v tmux >/dev/null 2>&1") != 0) {
    std::puts("tmux is not installed: nothing measured");
    return 0;
  }
  std::string bin = PLOV_BIN_DIR;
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
    if (!OneRegistration(bin, f)) {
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
