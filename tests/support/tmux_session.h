#pragma once
// Drives a real program in a real terminal: a private tmux server with one
// 80 x 25 window, keys sent as a person would type them, the screen read back.

#include <string>
#include <vector>

namespace testing_pc {

class TmuxSession {
 public:
  // Starts `command` (run by sh) in a fresh 80 x 25 window.
  explicit TmuxSession(const std::string& command, int cols = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  // The visible screen, one line per row.
  std::string Capture() const;
  // tmux key names ("Right", "Enter", "Escape") or literal text with literal=true.
  void Send(const std::string& keys, bool literal = false) const;
  // Bytes exactly as given, as the terminal would send them for a key.
  void SendBytes(const std::string& bytes) const;
  // Text pasted all at once, as a terminal's paste delivers it.
  void Paste(const std::string& text) const;
  // A tmux format expanded for the window ("#{mouse_sgr_flag}"), one line.
  std::string Format(const std::string& format) const;
  // Waits until the screen shows the text; false after the time-out.
  bool WaitFor(const std::string& text, int timeoutMs = 10000) const;
  // The screen once it has stood unchanged for quietMs (or the last one
  // seen when it keeps changing for timeoutMs).
  std::string SettledCapture(int quietMs = 100, int timeoutMs = 5000) const;
  // Sends a key once the screen has settled and waits until the screen shows
  // that the program took it (it changes); false after the time-out. For a
  // key such as Escape that the next key must not join.
  bool SendAndWaitForChange(const std::string& key, int timeoutMs = 10000) const;

  // Changes the window's size, as a user dragging the terminal would.
  void Resize(int cols, int rows) const;
  // The process id of the program the window runs (its shell).
  int PanePid() const;

  static bool Available();

 private:
  std::string Tmux(const std::string& args) const;
  std::string socket_;
  std::string config_;
  bool started_ = false;
};

// The shell-quoted form of a string.
std::string ShellQuote(const std::string& s);

}  // namespace testing_pc
