#pragma once
// The publisher's page as the tests meet it: `plovrecv dashboard` on a
// database, on a port the kernel picks, and headless Chromium to look at it.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace testing_pc {

// Runs `plovrecv dashboard --db dbPath --http 127.0.0.1:0 extraArgs...`
// (a later --http in extraArgs wins), through wrapper when given (a command
// that runs the rest of its arguments); stops it with SIGTERM.
class DashboardProcess {
 public:
  DashboardProcess(const std::string& dbPath, std::vector<std::string> extraArgs = {},
                   std::vector<std::string> wrapper = {});
  ~DashboardProcess();
  DashboardProcess(const DashboardProcess&) = delete;
  DashboardProcess& operator=(const DashboardProcess&) = delete;

  // The page's port once it serves; 0 when it did not start.
  uint16_t port() const { return port_; }
  std::string Log() const;
  // The exit status when the process ends within timeoutMs by itself, else -1.
  int WaitForExit(int timeoutMs);
  // SIGTERM, then waits: the exit status, or -1 when it died otherwise.
  int Stop();

 private:
  TempDir dir_;
  std::string logPath_;
  ChildProcess child_;
  uint16_t port_ = 0;
};

// The page's port in a plovrecv log ("page on http://HOST:PORT/"),
// waiting up to timeoutMs for it to appear; 0 when it does not.
uint16_t PagePortFromLog(const std::string& logPath, int timeoutMs);

struct BrowserRun {
  int status = -1;
  std::string output;  // stdout: the DOM for --dump-dom
  std::string log;     // stderr, with the page's console messages
};

// Runs headless Chromium on url with the given extra switches (--dump-dom,
// --screenshot=PATH ...), a fresh profile and a virtual-time budget.
BrowserRun RunChromium(const std::string& url, const std::vector<std::string>& switches);

// Whether Chromium is installed.
bool HaveChromium();

}  // namespace testing_pc
