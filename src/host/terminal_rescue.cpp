#include "host/terminal_rescue.h"

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/dos_files.h"
#include "host/input_modes.h"
#include "host/terminal_codes.h"
#include "pc/pc.h"

namespace host {

namespace {

// What a fatal signal needs to give the terminal back: captured at start so
// the handler only calls write() and tcsetattr().
struct RescueState {
  bool armed = false;
  const char* keyModesOff = "";  // the code that undoes the key mode pushed
  termios saved{};
  char text[256] = {};
  size_t length = 0;
};
RescueState rescue;

void AppendCap(const char* name) {
  std::string cap = PaddedCap(name);
  if (rescue.length + cap.size() >= sizeof rescue.text) return;
  std::memcpy(rescue.text + rescue.length, cap.data(), cap.size());
  rescue.length += cap.size();
}

// Signals that end the card: the terminal is given back, then the signal's
// own default action ends the process, so that the parent sees the signal.
constexpr int kRescueSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT};

void AppendText(const char* text) {
  size_t n = std::strlen(text);
  if (rescue.length + n >= sizeof rescue.text) return;
  std::memcpy(rescue.text + rescue.length, text, n);
  rescue.length += n;
}

extern "C" void RescueTerminal(int sig) {
  RemoveWorkFileAfterSignal();
  if (rescue.armed) {
    ssize_t ignored = write(STDOUT_FILENO, rescue.text, rescue.length);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSANOW, &rescue.saved);
    rescue.armed = false;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// The interrupt and quit signals are the PC's Ctrl-C and Ctrl-Break. While
// the vector holds the host's own handler, which ends the card, the signal
// ends the card at once from here, as any other; when the system has put a
// handler of its own on the vector, the break is raised and that handler runs
// on the main line at its next idle, which the wake-up brings about at once.
void EndByInterrupt() {
  RescueTerminal(SIGINT);
}
void EndByQuit() {
  RescueTerminal(SIGQUIT);
}
volatile sig_atomic_t breakWakeFd = -1;

extern "C" void RaiseBreak(int sig) {
  const uint8_t number = sig == SIGINT ? pc::kCtrlCVector : pc::kCtrlBreakVector;
  const pc::Vector ending = sig == SIGINT ? EndByInterrupt : EndByQuit;
  pc::Pc& machine = pc::ThePc();
  const pc::Vector handler = machine.GetVector(number);
  if (handler == nullptr || handler == ending) {
    RescueTerminal(sig);
    return;
  }
  machine.RaiseInterrupt(number);
  if (breakWakeFd >= 0) {
    uint64_t one = 1;
    ssize_t ignored = write(breakWakeFd, &one, sizeof one);
    (void)ignored;
  }
}

}  // namespace

void SetRescueTerminalModes(const termios& modes) {
  rescue.saved = modes;
}

void RestoreTerminalModes() {
  tcsetattr(STDIN_FILENO, TCSANOW, &rescue.saved);
}

void SetRescueKeyModesOff(const char* codes) {
  rescue.keyModesOff = codes;
}

const char* RescueKeyModesOff() {
  return rescue.keyModesOff;
}

void SetBreakWakeFd(int fd) {
  breakWakeFd = fd;
}

void ArmRescue() {
  rescue.armed = false;
  rescue.length = 0;
  AppendCap("rmacs");
  AppendCap("sgr0");
  AppendCap("cnorm");
  AppendText(kMouseOff);
  AppendText(rescue.keyModesOff);
  AppendCap("rmkx");
  if (KeypadByHand()) AppendText(kKeypadNumeric);
  AppendCap("rmcup");
  rescue.armed = true;
  struct sigaction sa {};
  sa.sa_handler = RescueTerminal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kRescueSignals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = RaiseBreak;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
  pc::Pc& machine = pc::ThePc();
  if (machine.GetVector(pc::kCtrlCVector) == nullptr)
    machine.SetVector(pc::kCtrlCVector, EndByInterrupt);
  if (machine.GetVector(pc::kCtrlBreakVector) == nullptr)
    machine.SetVector(pc::kCtrlBreakVector, EndByQuit);
}

void DisarmRescue() {
  rescue.armed = false;
  for (int sig : kRescueSignals) signal(sig, SIG_DFL);
}

namespace {

// A window size change, noted by the signal handler and taken up by the
// next read of input.
volatile sig_atomic_t resized = 0;

extern "C" void NoteResize(int) {
  resized = 1;
}

}  // namespace

void WatchResize() {
  struct sigaction sa {};
  sa.sa_handler = NoteResize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
}

bool TakeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

}  // namespace host
