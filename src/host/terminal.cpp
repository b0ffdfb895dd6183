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

#include "host/cp437.h"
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
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(cap);
  if (rescue.length + n >= sizeof rescue.text) return;
  std::memcpy(rescue.text + rescue.length, cap, n);
  rescue.length += n;
}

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
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void DisarmRescue() {
  rescue.armed = false;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) signal(sig, SIG_DFL);
}

int KeyNumber(const char* capability) {
  char* seq = tigetstr(const_cast<char*>(capability));
  if (seq == nullptr || seq == reinterpret_cast<char*>(-1)) return -1;
  int code = key_defined(seq);
  return code > 0 ? code : -1;
}

// PC colour numbers (blue = 1, red = 4) in curses order (red = 1, blue = 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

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
  if (has_colors()) {
    start_color();
    // Every cell carries its own colours; letting pair 0 be the terminal's
    // defaults keeps the reset ncurses sends after each update short.
    use_default_colors();
    colour_ = true;
    manyColours_ = COLORS >= 16 && COLOR_PAIRS > 128;
  }
  modified_.ctrlLeft = KeyNumber("kLFT5");
  modified_.ctrlRight = KeyNumber("kRIT5");
  modified_.ctrlHome = KeyNumber("kHOM5");
  modified_.ctrlEnd = KeyNumber("kEND5");
  modified_.ctrlUp = KeyNumber("kUP5");
  modified_.ctrlDown = KeyNumber("kDN5");
  if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  pairReady_.fill(false);
  fullRedraw_ = true;
  shownCursorVisible_ = -1;
  active_ = true;
  if (activeTerminal == nullptr) std::atexit(StopAtExit);
  activeTerminal = this;
  return true;
}

void Terminal::Stop() {
  if (!active_) return;
  active_ = false;
  curs_set(1);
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

short Terminal::PairFor(uint8_t attr) {
  if (!colour_) return 0;
  uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  short pair;
  if (manyColours_) {
    pair = static_cast<short>(1 + bg * 16 + fg);
    if (!pairReady_[pair]) {
      short fgColour = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
      init_pair(pair, fgColour, kCursesColour[bg]);
      pairReady_[pair] = true;
    }
  } else {
    pair = static_cast<short>(1 + bg * 8 + (fg & 7));
    if (pair >= COLOR_PAIRS) return 0;
    if (!pairReady_[pair]) {
      init_pair(pair, kCursesColour[fg & 7], kCursesColour[bg]);
      pairReady_[pair] = true;
    }
  }
  return pair;
}

void Terminal::Present(const pc::VideoBuffer& video) {
  bool changed = false;
  if (fullRedraw_) {
    clearok(curscr, TRUE);
    changed = true;
  }
  const auto& cells = video.cells();
  for (int r = 0; r < pc::kRows; ++r) {
    for (int c = 0; c < pc::kCols; ++c) {
      const pc::Cell& cell = cells[r][c];
      if (!fullRedraw_ && cell == shown_[r][c]) continue;
      shown_[r][c] = cell;
      changed = true;
      wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
      attr_t attrs = A_NORMAL;
      if (!manyColours_ && (cell.attr & 0x08)) attrs |= A_BOLD;
      if (!colour_ && (cell.attr & 0x70)) attrs |= A_REVERSE;
      cchar_t cc;
      setcchar(&cc, text, attrs, PairFor(cell.attr), nullptr);
      mvadd_wch(r, c, &cc);
    }
  }
  fullRedraw_ = false;
  int visible = video.cursorVisible ? 1 : 0;
  if (visible != shownCursorVisible_) {
    curs_set(visible);
    shownCursorVisible_ = visible;
    changed = true;
  }
  if (video.cursorRow != shownCursorRow_ || video.cursorCol != shownCursorCol_) changed = true;
  if (!changed) return;
  shownCursorRow_ = video.cursorRow;
  shownCursorCol_ = video.cursorCol;
  if (visible) move(video.cursorRow, video.cursorCol);
  refresh();
}

bool Terminal::ReadInput(pc::Pc& pc) {
  bool any = false;
  for (;;) {
    wint_t ch = 0;
    int kind = get_wch(&ch);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
      fullRedraw_ = true;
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
