#include "host/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/input_modes.h"
#include "host/terminal_codes.h"
#include "host/terminal_keys.h"
#include "host/terminal_query.h"
#include "host/terminal_rescue.h"
#include "pc/pc.h"

namespace host {

namespace {

void WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone
    }
  }
}

// The longest wait for the terminal's answers to the start-up query: a
// terminal that answers nothing costs the first screen no more than this.
constexpr int kQueryWaitMs = 200;

// Asks the terminal what it speaks, with probe (a test of an optional code
// ending in a cursor-position query) among the questions; the bytes that
// came meanwhile (the answers and keys typed ahead) go to *received.
TerminalAnswers AskTerminal(const std::string& probe, std::string* received) {
  WriteAll(kKeyboardQuery + probe + kAttributesQuery);
  TerminalAnswers answers;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueryWaitMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !(p.revents & POLLIN)) break;
    char buffer[512];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    received->append(buffer, static_cast<size_t>(got));
    answers = ScanAnswers(*received);
    if (answers.complete || received->size() > 65536) break;
  }
  return answers;
}

// Forgets the description setupterm loaded.
void ReleaseDescription() {
  if (cur_term == nullptr) return;
  del_curterm(cur_term);
  cur_term = nullptr;
}

Terminal* activeTerminal = nullptr;

void StopAtExit() {
  if (activeTerminal != nullptr) activeTerminal->Stop();
}

}  // namespace

bool TerminalUsable(const char** reason) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *reason = "standard input and output must be a terminal";
    return false;
  }
  return true;
}

Terminal::Terminal() : mouse_([](const char* text) { WriteAll(text); }) {}

Terminal::~Terminal() {
  Stop();
}

bool Terminal::Start(const char** reason) {
  if (active_) return true;
  if (!TerminalUsable(reason)) return false;
  // The PC's characters go out as UTF-8 where the user's locale says the
  // terminal takes it, otherwise as ASCII and the terminal's line-drawing
  // set. Only the character type is read: no other locale data is needed.
  std::setlocale(LC_CTYPE, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!TerminalTypeUsable(reason)) return false;
  // The terminal description alone: the screen writer draws every cell and
  // the keys are read here, so no screen library is needed.
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != 0) {
    *reason = TermReason(false);
    return false;
  }
  int rows = tigetnum(const_cast<char*>("lines")), cols = tigetnum(const_cast<char*>("cols"));
  if (winsize size{};
      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
  }
  if (rows < pc::kRows || cols < pc::kCols) {
    ReleaseDescription();
    *reason = "the terminal must be at least 80 columns by 25 lines";
    return false;
  }
  termios before{};
  tcgetattr(STDIN_FILENO, &before);
  SetRescueTerminalModes(before);
  ArmRescue();
  // Every key as it is typed, nothing echoed, no signal from the keyboard
  // (Ctrl-C is a key of the PC), no translation of line ends either way.
  termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  WriteAll(PaddedCap("smcup") + PaddedCap("smkx") + PaddedCap("clear"));
  bool repeatWorks = StartInput(utf8);
  if (!utf8) WriteAll(PaddedCap("enacs"));
  writer_ = std::make_unique<ScreenWriter>(CodesFromTerminfo(repeatWorks, utf8));
  if (!wakeFd_.valid()) wakeFd_.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  SetBreakWakeFd(wakeFd_.get());
  active_ = true;
  if (activeTerminal == nullptr) std::atexit(StopAtExit);
  activeTerminal = this;
  return true;
}

void Terminal::Stop() {
  if (!active_) return;
  active_ = false;
  if (writer_) WriteAll(writer_->Finish());
  mouse_.HidePointer();
  WriteAll(std::string(kMouseOff) + RescueKeyModesOff() + (KeypadByHand() ? kKeypadNumeric : ""));
  SetRescueKeyModesOff("");
  writer_.reset();
  WriteAll(PaddedCap("rmkx") + PaddedCap("rmcup"));
  RestoreTerminalModes();
  DisarmRescue();
  ReleaseDescription();
  SetBreakWakeFd(-1);
  activeTerminal = nullptr;
}

void Terminal::Wake() {
  if (!wakeFd_.valid()) return;
  uint64_t one = 1;
  ssize_t ignored = write(wakeFd_.get(), &one, sizeof one);
  (void)ignored;
}

bool Terminal::StartInput(bool utf8) {
  // Keys are read as bytes and decoded here, not by the library: the
  // terminal in front of the user is often another than TERM names. What
  // it speaks is asked first; kitty's protocol is pushed only where kitty
  // answered (others log the request as an error), xterm's modifyOtherKeys
  // otherwise.
  std::string received;
  std::string probe = RepeatProbe();
  TerminalAnswers answers = AskTerminal(probe, &received);
  kittyKeys_ = answers.kitty;
  SetRescueKeyModesOff(answers.kitty ? kKittyKeysOff : kOtherKeysOff);
  ArmRescue();
  WriteAll(answers.kitty ? kKittyKeysOn : kOtherKeysOn);
  if (KeypadByHand()) WriteAll(kKeypadApplication);
  input_ = TerminalInput();
  input_.Start(STDIN_FILENO);
  // xterm itself sends every key typed with a modifier as a report, so a
  // plain capital there is Caps Lock; elsewhere it may well be Shift.
  input_.SetModifiersReported(!answers.kitty && answers.kind == kXtermKind);
  input_.SetUtf8(utf8);
  AddDescriptionKeys(input_);
  if (!probe.empty() && answers.cursorCol < 0) input_.OweCursorReport();
  input_.Take(answers.keys.data(), answers.keys.size());
  WatchResize();
  return answers.cursorCol == kRepeatProbeCount + 1;
}

void Terminal::Beep() {
  WriteAll("\a");
}

void Terminal::FlushInput() {
  if (active_) input_.Flush();
}

void Terminal::Present(const pc::VideoBuffer& video) {
  if (!writer_) return;
  std::string bytes = writer_->Update(video);
  if (!bytes.empty()) WriteAll(bytes);
}

bool Terminal::ReadInput(pc::Pc& pc) {
  if (TakeResize()) {
    winsize size{};
    if (writer_ && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
      writer_->Resize(size.ws_row, size.ws_col);
  }
  if (!input_.Read()) WriteAll("\a");  // too much typed ahead: the rest is dropped
  TakeLateReplies();
  return input_.Deliver(pc, &mouse_);
}

void Terminal::TakeLateReplies() {
  TerminalReplies late = input_.TakeReplies();
  if (kittyKeys_) return;
  if (late.kitty) {
    // A kitty that answered slowly (a window still starting up): its own
    // protocol from here on instead of modifyOtherKeys.
    WriteAll(std::string(kOtherKeysOff) + kKittyKeysOn);
    kittyKeys_ = true;
    SetRescueKeyModesOff(kKittyKeysOff);
    ArmRescue();
    input_.SetModifiersReported(false);
  } else if (late.kind == kXtermKind) {
    input_.SetModifiersReported(true);
  }
}

void Terminal::Pump(pc::Pc& pc, int timeoutMs) {
  if (!active_) return;
  Present(pc.video);
  if (ReadInput(pc) || timeoutMs == 0) {
    Present(pc.video);
    return;
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
  int n = poll(fds, wakeFd_.valid() ? 2 : 1, timeoutMs);
  if (n > 0 && (fds[1].revents & POLLIN)) {
    uint64_t count;
    ssize_t ignored = read(wakeFd_.get(), &count, sizeof count);
    (void)ignored;
  }
  ReadInput(pc);  // also after a signal: a resize is taken up there
  if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    // The terminal is gone: end as a hang-up signal would, without taking
    // the silence for an answer.
    raise(SIGHUP);
  }
}

}  // namespace host
