#pragma once
// One way for tests and benchmarks to start a program: the built plovcard,
// plovmodem or plovrecv (or any other), its output in files, on a pseudo-
// terminal of its own when asked; stopped with SIGTERM when the object goes.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "posix/unique_fd.h"

namespace testing_pc {

// The path of a program the build made (PLOV_BIN_DIR/name).
std::string ProgramPath(std::string_view name);

struct ChildOptions {
  std::string stdoutPath;        // standard output to this file (truncated); empty: ours
  std::string stderrPath;        // standard error likewise
  std::vector<std::string> env;  // NAME=VALUE set on top of our environment
  bool onPty = false;            // standard streams on a new pty, whose master we keep
  int cols = 80, rows = 25;      // the pty's size
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts args[0] (a path) with args; started() tells whether it ran.
  explicit ChildProcess(const std::vector<std::string>& args, const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0 || status_ != kNotStarted; }
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The pty's master side (onPty only), -1 otherwise.
  int master() const { return master_.get(); }

  // The exit status once the program ends within timeoutMs by itself; -1
  // when it is still running then, or was ended by a signal.
  int WaitForExit(int timeoutMs);
  // Waits until ready() holds or the program ends, whichever comes first,
  // for timeoutMs at the most: true when it is ready and still running.
  bool WaitUntilReady(const std::function<bool()>& ready, int timeoutMs);
  // Waits as long as it takes: the exit status, or -1 after a signal.
  int Wait();
  // SIGTERM without waiting.
  void Terminate() const;
  // SIGTERM, then waits: the exit status, or -1 when it died otherwise.
  int Stop();
  // SIGKILL, then waits (for a program that hangs): -1 unless it had ended.
  int Kill();

 private:
  static constexpr int kNotStarted = -2;
  void Reaped(int rawStatus);
  pid_t pid_ = -1;
  int status_ = kNotStarted;
  posix::UniqueFd master_;
};

struct ProgramRun {
  int status = -1;     // exit status; -1 when it did not exit by itself
  std::string output;  // what it wrote on standard output
};

// Runs a program to its end (killed after timeoutMs) and keeps its output.
ProgramRun RunProgram(const std::vector<std::string>& args, int timeoutMs = 60000);

// A file's whole content ("" when it cannot be read).
std::string ReadFileText(const std::string& path);

}  // namespace testing_pc
