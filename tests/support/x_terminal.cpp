/*
 * Starts a virtual X server and then a terminal emulator on it, and drives the program inside
 * through xdotool key presses. The program runs under script, which writes the program's input and
 * output to files in a private TempDir. Output, Input and the waiting helpers read those files
 * back. Each setup step that fails returns early and leaves started_ false. The destructor stops
 * the emulator and then the server.
 */
#include "support/x_terminal.h"

#include <chrono>
#include <cstdlib>

#include "support/tmux_session.h"
#include "support/wait_until.h"

namespace testing_pc {

const char* XTerminal::Name(Emulator emulator) {
  // Any value other than kKitty names xterm.
  return emulator == Emulator::kKitty ? "kitty" : "xterm";
}

bool XTerminal::Available(Emulator emulator) {
  std::string check = std::string("{ command -v Xvfb && command -v ") + Name(emulator) +
                      " && command -v xdotool && command -v script; } >/dev/null 2>&1";
  // The chained && means the check passes only when all four programs are found.
  return std::system(check.c_str()) == 0;
}

XTerminal::XTerminal(const std::string& command, const std::vector<std::string>& env,
                     Emulator emulator) {
  // Xvfb picks a free display itself and writes its number once it serves.
  std::string displayFile = files_.File("display");
  server_ = ChildProcess({"/bin/sh", "-c",
                          "exec Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>" +
                              ShellQuote(displayFile) + " 2>/dev/null"});
  if (!server_.WaitUntilReady(
          [&] { return ReadFileText(displayFile).find('\n') != std::string::npos; }, 10000))
    return;
  std::string number = ReadFileText(displayFile);
  display_ = ":" + number.substr(0, number.find('\n'));

  // The command waits for a first Return, pressed once the window has the
  // focus: by then the emulator is up and answers what the program asks at once.
  std::string inner = "head -n 1 >/dev/null; script -q -f -O " + ShellQuote(files_.File("output")) +
                      " -I " + ShellQuote(files_.File("input")) + " -c " + ShellQuote(command) +
                      "; echo $? >" + ShellQuote(files_.File("status"));
  ChildOptions options;
  options.env = env;
  options.env.push_back("DISPLAY=" + display_);
  options.stderrPath = files_.File("emulator.log");
  // DISPLAY is appended after the caller's variables, so the emulator always opens the private
  // server.
  std::string start = "exec xterm -geometry 80x25 -e /bin/sh -c " + ShellQuote(inner);
  if (emulator == Emulator::kKitty) {
    options.env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    start =
        "exec kitty --config NONE -o initial_window_width=80c -o initial_window_height=25c "
        "-o remember_window_size=no /bin/sh -c " +
        ShellQuote(inner);
  }
  window_ = ChildProcess({"/bin/sh", "-c", start}, options);
  // The window, once mapped, takes the keyboard focus (there is no window
  // manager to give it).
  std::string window;
  if (!window_.started() ||
      !Run({"search", "--sync", "--onlyvisible", "--pid", std::to_string(window_.pid())}, &window))
    return;
  window = window.substr(0, window.find('\n'));
  // The Return is what lets the inner command get past head and start the program.
  started_ = !window.empty() && Run({"windowfocus", "--sync", window}) && Keys("Return");
}

XTerminal::~XTerminal() {
  // The emulator is stopped before the X server it draws on.
  window_.Stop();
  server_.Stop();
}

bool XTerminal::Run(const std::vector<std::string>& args, std::string* out) const {
  // timeout bounds each xdotool call at 20 seconds.
  std::string command = "DISPLAY=" + display_ + " timeout 20 xdotool";
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += " 2>/dev/null";
  ProgramRun run = RunProgram({"/bin/sh", "-c", command}, 30000);
  // Output is handed back even when the status is non-zero. Only status 0 counts as success.
  if (out != nullptr) *out = run.output;
  return run.status == 0;
}

bool XTerminal::Keys(const std::string& keys) const {
  std::vector<std::string> args = {"key", "--delay", "20"};
  size_t start = 0;
  // Keys are split on spaces into separate arguments: "shift+b Return" gives key --delay 20
  // shift+b Return.
  for (size_t space; (space = keys.find(' ', start)) != std::string::npos; start = space + 1)
    args.push_back(keys.substr(start, space - start));
  args.push_back(keys.substr(start));
  return Run(args);
}

std::string XTerminal::EmulatorLog() const {
  return ReadFileText(files_.File("emulator.log"));
}

std::string XTerminal::Input() const {
  return ReadFileText(files_.File("input"));
}

std::string XTerminal::Output() const {
  return ReadFileText(files_.File("output"));
}

bool XTerminal::WaitForOutput(const std::string& text, size_t after, int timeoutMs) const {
  return WaitUntil(
      [&] {
        std::string out = Output();
        // The search starts at offset after, so text already seen in the first after bytes does
        // not match.
        return out.size() > after && out.find(text, after) != std::string::npos;
      },
      timeoutMs, 20);
}

std::string XTerminal::SettledOutput(int quietMs, int timeoutMs) const {
  std::string last = Output();
  auto changed = std::chrono::steady_clock::now();
  WaitUntil(
      [&] {
        std::string now = Output();
        if (now != last) {
          last = now;
          changed = std::chrono::steady_clock::now();
        }
        // Every change restarts the quiet period. After timeoutMs the last output read is returned
        // even if it is still changing.
        return std::chrono::steady_clock::now() - changed >= std::chrono::milliseconds(quietMs);
      },
      timeoutMs, 20);
  return last;
}

int XTerminal::WaitForEnd(int timeoutMs) const {
  std::string path = files_.File("status");
  if (!WaitUntil([&] { return ReadFileText(path).find('\n') != std::string::npos; }, timeoutMs, 20))
    return -1;
  return std::atoi(ReadFileText(path).c_str());
}

}  // namespace testing_pc
