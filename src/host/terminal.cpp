#include "host/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/cp437.h"
#include "host/terminal_codes.h"
#include "pc/pc.h"

namespace host {

namespace {

// What a fatal signal needs to give the terminal back: captured at start so
// the handler only calls write() and tcsetattr().
struct RescueState {
  bool armed = false;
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

extern "C" void RescueTerminal(int sig) {
  if (rescue.armed) {
    ssize_t ignored = write(STDOUT_FILENO, rescue.text, rescue.length);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSANOW, &rescue.saved);
    rescue.armed = false;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void ArmRescue() {
  rescue.length = 0;
  AppendCap("sgr0");
  AppendCap("cnorm");
  AppendCap("rmkx");
  AppendCap("rmcup");
  rescue.armed = true;
  struct sigaction sa {};
  sa.sa_handler = RescueTerminal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kRescueSignals) sigaction(sig, &sa, nullptr);
}

void DisarmRescue() {
  rescue.armed = false;
  for (int sig : kRescueSignals) signal(sig, SIG_DFL);
}

int KeyNumber(const char* capability) {
  char* seq = tigetstr(const_cast<char*>(capability));
  if (seq == nullptr || seq == reinterpret_cast<char*>(-1)) return -1;
  int code = key_defined(seq);
  return code > 0 ? code : -1;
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

Terminal::Terminal() = default;

Terminal::~Terminal() {
  Stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool Terminal::Start(const char** reason) {
  if (active_) return true;
  if (!TerminalUsable(reason)) return false;
  // The PC's characters go out as UTF-8: take the user's locale, and where
  // that is not a UTF-8 one (a bare "C" environment), the C.UTF-8 locale.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  if (!TerminalTypeUsable(reason)) return false;
  termios before{};
  tcgetattr(STDIN_FILENO, &before);
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    *reason = "the terminal type is unknown (check TERM)";
    return false;
  }
  if (LINES < pc::kRows || COLS < pc::kCols) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    *reason = "the terminal must be at least 80 columns by 25 lines";
    return false;
  }
  rescue.saved = before;
  ArmRescue();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  // Every byte of the display comes from the screen writer, which draws
  // every cell: ncurses, which reads the keys, is told that the screen is
  // already as its (empty) window shows, so that its first refresh sends no
  // clear of its own.
  clearok(curscr, FALSE);
  clearok(stdscr, FALSE);
  refresh();
  writer_ = std::make_unique<ScreenWriter>(CodesFromTerminfo());
  modified_.ctrlLeft = KeyNumber("kLFT5");
  modified_.ctrlRight = KeyNumber("kRIT5");
  modified_.ctrlHome = KeyNumber("kHOM5");
  modified_.ctrlEnd = KeyNumber("kEND5");
  modified_.ctrlUp = KeyNumber("kUP5");
  modified_.ctrlDown = KeyNumber("kDN5");
  if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  active_ = true;
  if (activeTerminal == nullptr) std::atexit(StopAtExit);
  activeTerminal = this;
  return true;
}

void Terminal::Stop() {
  if (!active_) return;
  active_ = false;
  if (writer_) WriteAll(writer_->Finish());
  writer_.reset();
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  DisarmRescue();
  activeTerminal = nullptr;
}

void Terminal::Wake() {
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  ssize_t ignored = write(wakeFd_, &one, sizeof one);
  (void)ignored;
}

void Terminal::Present(const pc::VideoBuffer& video) {
  if (!writer_) return;
  std::string bytes = writer_->Update(video);
  if (!bytes.empty()) WriteAll(bytes);
}

bool Terminal::ReadInput(pc::Pc& pc) {
  bool any = false;
  for (;;) {
    wint_t ch = 0;
    int kind = get_wch(&ch);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
      if (writer_) writer_->Resize(LINES, COLS);
      continue;
    }
    bool alt = false;
    if (kind == OK && ch == 27) {
      // Alt+x comes as Escape then x with no pause between them.
      wint_t next = 0;
      int nextKind = get_wch(&next);
      if (nextKind == OK && next >= 32 && next < 127) {
        alt = true;
        ch = next;
      } else if (nextKind != ERR) {
        unget_wch(static_cast<wchar_t>(next));
      }
    }
    DecodedKey key = DecodeKey(kind == KEY_CODE_YES, static_cast<uint32_t>(ch), alt, modified_);
    if (key.code == 0) continue;
    uint8_t flags = pc.keyboard.shiftFlags & ~(pc::kLeftShift | pc::kRightShift);
    if (key.shift) flags |= pc::kLeftShift;
    pc.keyboard.shiftFlags = flags;
    pc.keyboard.Push(key.code);
    any = true;
  }
  return any;
}

void Terminal::Pump(pc::Pc& pc, int timeoutMs) {
  if (!active_) return;
  Present(pc.video);
  if (ReadInput(pc) || timeoutMs <= 0) {
    Present(pc.video);
    return;
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  int n = poll(fds, wakeFd_ >= 0 ? 2 : 1, timeoutMs);
  if (n > 0 && (fds[1].revents & POLLIN)) {
    uint64_t count;
    ssize_t ignored = read(wakeFd_, &count, sizeof count);
    (void)ignored;
  }
  if (n > 0 && (fds[0].revents & POLLIN)) ReadInput(pc);
  if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    // The terminal is gone: end as a hang-up signal would, without taking
    // the silence for an answer.
    raise(SIGHUP);
  }
}

}  // namespace host
