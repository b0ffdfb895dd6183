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

#include "codec/cp437.h"
#include "host/input_modes.h"
#include "host/terminal_codes.h"
#include "host/terminal_query.h"
#include "pc/dos_files.h"
#include "pc/key_codes.h"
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
  pc::RemoveWorkFileAfterSignal();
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

// Descriptions without a code for the keypad's application mode (linux,
// vt220) still stand for terminals that have one (tmux, screen): without
// it, keypad Enter arrives as a line feed, which is Ctrl+Enter.
constexpr char kKeypadApplication[] = "\x1b=";
constexpr char kKeypadNumeric[] = "\x1b>";

bool KeypadByHand() {
  return PaddedCap("smkx").empty();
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

// A window size change, noted by the signal handler and taken up by the
// next read of input.
volatile sig_atomic_t resized = 0;

extern "C" void NoteResize(int) {
  resized = 1;
}

// Key strings of the terminal description, with the keys they stand for.
struct NamedKey {
  const char* capability;
  uint16_t code;
  bool shift;
};
constexpr NamedKey kNamedKeys[] = {
    {"kcuu1", pc::key::kUp, false},       {"kcud1", pc::key::kDown, false},
    {"kcub1", pc::key::kLeft, false},     {"kcuf1", pc::key::kRight, false},
    {"khome", pc::key::kHome, false},     {"kend", pc::key::kEnd, false},
    {"kich1", pc::key::kInsert, false},   {"kdch1", pc::key::kDelete, false},
    {"kpp", pc::key::kPgUp, false},       {"knp", pc::key::kPgDn, false},
    {"kent", pc::key::kPadEnter, false},  {"kcbt", pc::key::kShiftTab, true},
    {"kri", pc::key::kUp, true},          {"kind", pc::key::kDown, true},
    {"kLFT", pc::key::kLeft, true},       {"kRIT", pc::key::kRight, true},
    {"kHOM", pc::key::kHome, true},       {"kEND", pc::key::kEnd, true},
    {"kLFT5", pc::key::kCtrlLeft, false}, {"kRIT5", pc::key::kCtrlRight, false},
    {"kHOM5", pc::key::kCtrlHome, false}, {"kEND5", pc::key::kCtrlEnd, false},
    {"kUP5", pc::key::kCtrlUp, false},    {"kDN5", pc::key::kCtrlDown, false},
    {"kf1", pc::key::kF1, false},         {"kf2", pc::key::kF2, false},
    {"kf3", pc::key::kF3, false},         {"kf4", pc::key::kF4, false},
    {"kf5", pc::key::kF5, false},         {"kf6", pc::key::kF6, false},
    {"kf7", pc::key::kF7, false},         {"kf8", pc::key::kF8, false},
    {"kf9", pc::key::kF9, false},         {"kf10", pc::key::kF10, false},
    {"kf11", pc::key::kF11, false},       {"kf12", pc::key::kF12, false},
};

std::string Cap(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return {};
  return cap;
}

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
  rescue.saved = before;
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
  breakWakeFd = wakeFd_.get();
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
  WriteAll(std::string(kMouseOff) + rescue.keyModesOff + (KeypadByHand() ? kKeypadNumeric : ""));
  rescue.keyModesOff = "";
  writer_.reset();
  WriteAll(PaddedCap("rmkx") + PaddedCap("rmcup"));
  tcsetattr(STDIN_FILENO, TCSANOW, &rescue.saved);
  DisarmRescue();
  ReleaseDescription();
  breakWakeFd = -1;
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
  rescue.keyModesOff = answers.kitty ? kKittyKeysOff : kOtherKeysOff;
  ArmRescue();
  WriteAll(answers.kitty ? kKittyKeysOn : kOtherKeysOn);
  if (KeypadByHand()) WriteAll(kKeypadApplication);
  input_ = TerminalInput();
  input_.Start(STDIN_FILENO);
  // xterm itself sends every key typed with a modifier as a report, so a
  // plain capital there is Caps Lock; elsewhere it may well be Shift.
  input_.SetModifiersReported(!answers.kitty && answers.kind == kXtermKind);
  input_.SetUtf8(utf8);
  for (const NamedKey& named : kNamedKeys) {
    std::string bytes = Cap(named.capability);
    DecodedKey key;
    key.code = named.code;
    key.shift = named.shift;
    if (!bytes.empty()) input_.AddSequence(bytes, key);
  }
  if (std::string backspace = Cap("kbs"); backspace.size() == 1) input_.SetBackspace(backspace[0]);
  if (!probe.empty() && answers.cursorCol < 0) input_.OweCursorReport();
  input_.Take(answers.keys.data(), answers.keys.size());
  struct sigaction sa {};
  sa.sa_handler = NoteResize;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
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
  if (resized) {
    resized = 0;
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
    rescue.keyModesOff = kKittyKeysOff;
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
