/*
 * Runs `plovrecv dashboard` as a child whose standard error goes to a log file in its own
 * temporary directory, and reads the port it serves on out of that log. It also runs headless
 * Chromium against a URL. The constructor waits up to 10 s for the page marker and then parses the
 * port, leaving port 0 when the marker never showed or the program ended first. Destruction and
 * Stop both go through ChildProcess::Stop, which sends SIGTERM and waits.
 */
#include "support/dashboard_process.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace testing_pc {

namespace {

const char* ChromiumPath() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return nullptr;
}

}  // namespace

uint16_t PagePortFromLog(const std::string& logPath, int timeoutMs) {
  constexpr std::string_view kMarker = "page on http";
  uint16_t port = 0;
  WaitUntil(
      [&] {
        std::string log = ReadFileText(logPath);
        size_t at = log.find(kMarker);
        size_t scheme = at == std::string::npos ? at : log.find("://", at);
        size_t slash = scheme == std::string::npos ? scheme : log.find('/', scheme + 3);
        size_t colon = slash == std::string::npos ? slash : log.rfind(':', slash);
        if (colon == std::string::npos || colon <= at) return false;
        // atoi stops at the first non-digit (the '/'), so only the digits count.
        port = static_cast<uint16_t>(std::atoi(log.c_str() + colon + 1));
        return true;
      },
      timeoutMs);
  return port;
}

DashboardProcess::DashboardProcess(const std::string& dbPath, std::vector<std::string> extraArgs,
                                   std::vector<std::string> wrapper) {
  logPath_ = dir_.File("page.log");
  std::vector<std::string> args = std::move(wrapper);
  args.insert(args.end(),
              {ProgramPath("plovrecv"), "dashboard", "--db", dbPath, "--http", "127.0.0.1:0"});
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  ChildOptions options;
  options.stderrPath = logPath_;
  // child_ starts out with no process and takes over the started one by move.
  child_ = ChildProcess(args, options);
  // Wait for the page or for the program to give up, whichever comes first.
  if (child_.WaitUntilReady([&] { return Log().find("page on http") != std::string::npos; },
                            10000)) {
    // The marker has already been seen here, so no further waiting is needed; the log is parsed
    // once for the port.
    port_ = PagePortFromLog(logPath_, 0);
  }
}

DashboardProcess::~DashboardProcess() {
  Stop();
}

std::string DashboardProcess::Log() const {
  return ReadFileText(logPath_);
}

int DashboardProcess::WaitForExit(int timeoutMs) {
  return child_.WaitForExit(timeoutMs);
}

int DashboardProcess::Stop() {
  return child_.Stop();
}

bool HaveChromium() {
  return ChromiumPath() != nullptr;
}

BrowserRun RunChromium(const std::string& url, const std::vector<std::string>& switches) {
  BrowserRun run;
  const char* chromium = ChromiumPath();
  // Without Chromium the run keeps status -1 and an empty output and log.
  if (chromium == nullptr) return run;
  TempDir dir;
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
  ChildOptions options;
  options.stdoutPath = outPath;
  options.stderrPath = logPath;
  ChildProcess browser(args, options);
  // A browser that hangs is ended after a generous minute.
  run.status = browser.WaitForExit(60000);
  if (browser.running()) {
    browser.Kill();
    run.status = -1;
  }
  // Read only once the process has ended; the files go with dir when this function returns.
  run.output = ReadFileText(outPath);
  run.log = ReadFileText(logPath);
  return run;
}

}  // namespace testing_pc
