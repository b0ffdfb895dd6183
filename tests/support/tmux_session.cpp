/*
 * Runs a program inside a private tmux server and talks to it only through tmux commands. The
 * constructor names a socket, writes a configuration file, starts a detached session and checks
 * that it exists. Each later call goes through Tmux on that socket. The waiting helpers poll
 * Capture every 20 ms through WaitUntil. The destructor kills the server and deletes the
 * configuration file.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "support/loopback.h"
#include "support/wait_until.h"

namespace testing_pc {

namespace {

// Numbers each session in this process; with the pid in the socket name, sessions in parallel
// processes and within one process get distinct servers.
int counter = 0;

}  // namespace

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    // A quote closes the quoted run, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

bool TmuxSession::Available() {
  return system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& command, int cols, int rows) {
  socket_ = "plovtest-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  // The options go in through a configuration file so that the window has
  // its full size (no status line) before the program starts.
  config_ = "/tmp/" + socket_ + ".conf";
  if (FILE* f = std::fopen(config_.c_str(), "w")) {
    std::fputs("set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n", f);
    std::fclose(f);
  }
  std::string cmd = "tmux -u -L " + socket_ + " -f " + config_ + " new-session -d -x " +
                    std::to_string(cols) + " -y " + std::to_string(rows) + " " +
                    ShellQuote(command) + " 2>&1";
  RunCommand(cmd);
  // The session counts as started only if list-sessions on this socket prints something.
  started_ = !Tmux("list-sessions").empty();
}

TmuxSession::~TmuxSession() {
  Tmux("kill-server");
  std::remove(config_.c_str());
}

std::string TmuxSession::Tmux(const std::string& args) const {
  return RunCommand("tmux -u -L " + socket_ + " " + args + " 2>/dev/null");
}

void TmuxSession::Resize(int cols, int rows) const {
  Tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

int TmuxSession::PanePid() const {
  // atoi gives 0 if the output holds no number, for example when the server is gone.
  return std::atoi(Tmux("display-message -p '#{pane_pid}'").c_str());
}

std::string TmuxSession::Capture() const {
  return Tmux("capture-pane -p");
}

void TmuxSession::Send(const std::string& keys, bool literal) const {
  Tmux(std::string("send-keys ") + (literal ? "-l " : "") + keys);
}

std::string TmuxSession::Format(const std::string& format) const {
  std::string out = Tmux("display-message -p " + ShellQuote(format));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TmuxSession::SendBytes(const std::string& bytes) const {
  std::string hex;
  char digits[4];
  for (unsigned char c : bytes) {
    // Each byte becomes a space and two hex digits; the buffer of four holds those three plus the
    // terminator. Example: ESC [ A becomes " 1b 5b 41".
    std::snprintf(digits, sizeof digits, " %02x", c);
    hex += digits;
  }
  Tmux("send-keys -H" + hex);
}

void TmuxSession::Paste(const std::string& text) const {
  std::string file = "/tmp/" + socket_ + ".paste";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  Tmux("load-buffer -b plov " + ShellQuote(file));
  // The text goes through a file and a named buffer so it arrives as a single paste. -d drops the
  // buffer afterwards, and -r keeps line feeds as they are.
  Tmux("paste-buffer -d -r -b plov");
  std::remove(file.c_str());
}

bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) const {
  return WaitUntil([&] { return Capture().find(text) != std::string::npos; }, timeoutMs, 20);
}

std::string TmuxSession::SettledCapture(int quietMs, int timeoutMs) const {
  std::string screen = Capture();
  auto since = std::chrono::steady_clock::now();
  WaitUntil(
      [&] {
        std::string now = Capture();
        if (now != screen) {
          screen = now;
          since = std::chrono::steady_clock::now();
        }
        // Each change restarts the quiet period, so the screen is returned only after quietMs with
        // no change, or at the time-out.
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(quietMs);
      },
      timeoutMs, 20);
  return screen;
}

bool TmuxSession::SendAndWaitForChange(const std::string& key, int timeoutMs) const {
  // Waiting for a settled screen first means a later change comes from the key and not from
  // drawing that was still in progress.
  std::string before = SettledCapture();
  Send(key);
  return WaitUntil([&] { return Capture() != before; }, timeoutMs, 20);
}

}  // namespace testing_pc
