/*
 * Starts test programs as child processes, optionally on a pseudo-terminal. Each child gets the
 * test's environment with overrides, and its stdout and stderr can go to files. ChildProcess holds
 * the pid until the wait, stop or kill calls reap it and keep its exit code; a move hands the pid
 * over. RunProgram runs a program to the end and returns its output.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "support/temp_dir.h"
#include "support/wait_until.h"

extern "C" char** environ;

namespace testing_pc {

std::string ProgramPath(std::string_view name) {
  return std::string(PLOV_BIN_DIR) + "/" + std::string(name);
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Our environment with the given NAME=VALUE entries put over it.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // An override without '=' counts its whole text as the name.
    for (const std::string& o : overrides) replaced |= o.substr(0, o.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

// The pointers point into strings, which must stay unchanged until execve. The trailing null ends
// the list as execve expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int OpenForOutput(const std::string& path) {
  if (path.empty()) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const ChildOptions& options) {
  if (args.empty()) return;
  // Everything the child needs is made before fork: after it, the child only
  // redirects and execs.
  std::vector<std::string> argStrings = args;
  std::vector<std::string> envStrings = Environment(options.env);
  std::vector<char*> argv = Pointers(argStrings);
  std::vector<char*> envp = Pointers(envStrings);
  // An empty path gives -1, and the child then keeps the stream it inherited.
  posix::UniqueFd out(OpenForOutput(options.stdoutPath));
  posix::UniqueFd err(OpenForOutput(options.stderrPath));
  if (options.onPty) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.cols);
    size.ws_row = static_cast<unsigned short>(options.rows);
    int master = -1;
    pid_ = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid_ > 0) {
      ::fcntl(master, F_SETFD, FD_CLOEXEC);
      master_ = posix::UniqueFd(master);
    }
  } else {
    pid_ = ::fork();
  }
  if (pid_ == 0) {
    if (out.valid()) ::dup2(out.get(), STDOUT_FILENO);
    if (err.valid()) ::dup2(err.get(), STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid_ < 0) pid_ = -1;
}

ChildProcess::~ChildProcess() {
  Stop();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, kNotStarted)),
      master_(std::move(other.master_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Stop();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, kNotStarted);
    master_ = std::move(other.master_);
  }
  return *this;
}

void ChildProcess::Reaped(int rawStatus) {
  pid_ = -1;
  // A child ended by a signal records -1.
  status_ = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : -1;
}

bool ChildProcess::WaitUntilReady(const std::function<bool()>& ready, int timeoutMs) {
  // Checks for exit as well as readiness, so a program that dies ends the wait early. The result
  // is true only if the child is running and ready at the end.
  WaitUntil([&] { return ready() || WaitForExit(0) != -1 || !running(); }, timeoutMs);
  return running() && ready();
}

int ChildProcess::WaitForExit(int timeoutMs) {
  if (pid_ <= 0) return status_ == kNotStarted ? -1 : status_;
  int raw = 0;
  bool ended = WaitUntil([&] { return ::waitpid(pid_, &raw, WNOHANG) == pid_; }, timeoutMs);
  // A timeout gives -1, the same as a child killed by a signal.
  if (!ended) return -1;
  Reaped(raw);
  return status_;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return status_ == kNotStarted ? -1 : status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  Reaped(raw);
  return status_;
}

void ChildProcess::Terminate() const {
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

int ChildProcess::Stop() {
  Terminate();
  // SIGTERM, then a blocking wait, so this returns only once the child has exited.
  return Wait();
}

int ChildProcess::Kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  return Wait();
}

ProgramRun RunProgram(const std::vector<std::string>& args, int timeoutMs) {
  TempDir dir;
  ChildOptions options;
  options.stdoutPath = dir.File("out");
  ChildProcess child(args, options);
  ProgramRun run;
  run.status = child.WaitForExit(timeoutMs);
  // A child still running after timeoutMs is killed and reported as -1.
  if (child.running()) {
    child.Kill();
    run.status = -1;
  }
  // The file is read after the child is reaped, so its output is complete.
  run.output = ReadFileText(options.stdoutPath);
  return run;
}

}  // namespace testing_pc
