#pragma once
// A real terminal emulator (xterm or kitty) on a private virtual X display, driven
// by key presses through the X server as a person's would be (Caps Lock
// really locks). The program runs under script(1), which hands xterm's keys
// and answers through untouched and keeps every byte the program writes, so
// a test can wait for what the program drew and check its bytes.

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace testing_pc {

class XTerminal {
 public:
  enum class Emulator { kXterm, kKitty };
  static const char* Name(Emulator emulator);

  // Whether Xvfb, the emulator, xdotool and script are installed.
  static bool Available(Emulator emulator = Emulator::kXterm);

  // Starts `command` (run by sh) in an 80 x 25 window of the emulator; env
  // holds NAME=VALUE for the emulator and so for the program (LC_ALL=C
  // makes xterm a non-UTF-8 terminal). kitty draws with software OpenGL.
  explicit XTerminal(const std::string& command, const std::vector<std::string>& env = {},
                     Emulator emulator = Emulator::kXterm);
  ~XTerminal();
  XTerminal(const XTerminal&) = delete;
  XTerminal& operator=(const XTerminal&) = delete;

  // The display came up and the xterm window has the keyboard focus.
  bool started() const { return started_; }
  // Presses keys by their X names ("Caps_Lock", "shift+b", "Return").
  bool Keys(const std::string& keys) const;
  // What the emulator itself logged (its standard error).
  std::string EmulatorLog() const;
  // Every byte the emulator sent the program so far (keys and answers).
  std::string Input() const;
  // Every byte the program wrote so far.
  std::string Output() const;
  // Waits until the program's output holds text after its first `after`
  // bytes; false after the time-out.
  bool WaitForOutput(const std::string& text, size_t after = 0, int timeoutMs = 10000) const;
  // The output once it has stood unchanged for quietMs (or as it is after
  // timeoutMs).
  std::string SettledOutput(int quietMs = 300, int timeoutMs = 10000) const;
  // Waits until the command has ended; its exit status, or -1.
  int WaitForEnd(int timeoutMs = 10000) const;

 private:
  bool Run(const std::vector<std::string>& args, std::string* out = nullptr) const;
  TempDir files_;
  std::string display_;
  ChildProcess server_;
  ChildProcess window_;  // the emulator
  bool started_ = false;
};

}  // namespace testing_pc
