#include "support/dashboard_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace testing_plov {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
  if (stderrFd >= 0) dup2(stderrFd, STDERR_FILENO);
  execvp(argv[0], argv.data());
  _exit(127);
}

const char* ChromiumPath() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return nullptr;
}

}  // namespace

uint16_t PagePortFromLog(const std::string& logPath, int timeoutMs) {
  constexpr std::string_view kMarker = "page on http://";
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::string log = ReadAll(logPath);
    size_t at = log.find(kMarker);
    size_t slash = at == std::string::npos ? at : log.find('/', at + kMarker.size());
    size_t colon = slash == std::string::npos ? slash : log.rfind(':', slash);
    if (colon != std::string::npos && colon > at) {
      return static_cast<uint16_t>(std::atoi(log.c_str() + colon + 1));
    }
    if (std::chrono::steady_clock::now() > until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DashboardProcess::DashboardProcess(const std::string& dbPath, std::vector<std::string> extraArgs) {
  char logTemplate[] = "/tmp/plovrecv-page-XXXXXX";
  int logFd = mkstemp(logTemplate);
  if (logFd < 0) return;
  fcntl(logFd, F_SETFD, FD_CLOEXEC);
  logPath_ = logTemplate;
  std::vector<std::string> args = {std::string(PLOV_BIN_DIR) + "/plovrecv",
                                   "dashboard",
                                   "--db",
                                   dbPath,
                                   "--http",
                                   "127.0.0.1:0"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  pid_ = Spawn(args, -1, logFd);
  close(logFd);
  // Wait for the page or for the program to give up, whichever comes first.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (Log().find("page on http://") != std::string::npos) {
      port_ = PagePortFromLog(logPath_, 0);
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DashboardProcess::~DashboardProcess() {
  Stop();
  if (!logPath_.empty()) unlink(logPath_.c_str());
}

std::string DashboardProcess::Log() const {
  return ReadAll(logPath_);
}

int DashboardProcess::WaitForExit(int timeoutMs) {
  if (pid_ <= 0) return exited_;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exited_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

int DashboardProcess::Stop() {
  if (pid_ <= 0) return exited_;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  exited_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exited_;
}

bool HaveChromium() {
  return ChromiumPath() != nullptr;
}

BrowserRun RunChromium(const std::string& url, const std::vector<std::string>& switches) {
  BrowserRun run;
  const char* chromium = ChromiumPath();
  if (chromium == nullptr) return run;
  testing_pc::TempDir dir;
  std::string outPath = dir.File("out");
  std::string logPath = dir.File("log");
  std::vector<std::string> args = {chromium,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-extensions",
                                   "--disable-background-networking",
                                   "--user-data-dir=" + dir.File("profile"),
                                   "--enable-logging=stderr",
                                   "--v=0",
                                   "--virtual-time-budget=5000"};
  args.insert(args.end(), switches.begin(), switches.end());
  args.push_back(url);
  int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_t pid = Spawn(args, outFd, logFd);
  close(outFd);
  close(logFd);
  // A browser that hangs is ended after a generous minute.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadAll(outPath);
  run.log = ReadAll(logPath);
  return run;
}

}  // namespace testing_plov
