#include "host/terminal_codes.h"

#include <term.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/narrow_glyphs.h"

namespace host {

namespace {

// tputs hands its output to a function of one byte: it collects here.
std::string* collecting = nullptr;

int Collect(int byte) {
  if (collecting != nullptr) collecting->push_back(static_cast<char>(byte));
  return byte;
}

std::string Padded(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  collecting = &out;
  tputs(text, 1, Collect);
  collecting = nullptr;
  return out;
}

const char* RawCap(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return nullptr;
  return cap;
}

bool Flag(const char* name) {
  return tigetflag(const_cast<char*>(name)) > 0;
}

// PC colour numbers (blue = 1, red = 4) in the terminal's order (red = 1,
// blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A plain SGR sequence "ESC [ params m" at the end of a (its parameters
// start at the returned index), or npos.
size_t TrailingSgr(const std::string& a) {
  if (a.size() < 3 || a.back() != 'm') return std::string::npos;
  size_t esc = a.rfind('\x1b');
  if (esc == std::string::npos || esc + 2 > a.size() || a[esc + 1] != '[') return std::string::npos;
  for (size_t i = esc + 2; i + 1 < a.size(); ++i)
    if ((a[i] < '0' || a[i] > '9') && a[i] != ';') return std::string::npos;
  return esc + 2;
}

// "ESC [ 1 m" then "ESC [ 34 m" become "ESC [ 1 ; 34 m"; a reset "ESC [ m"
// followed by more becomes "ESC [ 0 ; ...".
std::string JoinSgr(const std::string& a, const std::string& b) {
  size_t at = TrailingSgr(a);
  if (at == std::string::npos || TrailingSgr(b) != 2) return a + b;
  std::string head = a.substr(0, a.size() - 1);
  if (head.size() == at) head += '0';
  return head + ";" + b.substr(2);
}

struct Colours {
  int kind = 0;  // 0 none (bold and reverse only), 8 colours with bold, 16 or more
  std::string reset, bold, reverse;
  std::array<std::string, 16> fg;
  std::array<std::string, 8> bg;

  bool Bright(int attr) const { return (attr & 0x08) != 0; }
  // Without colours: the card's dark backgrounds (black, blue) as the
  // terminal's normal, the others reversed, and the coloured ones among
  // those bold as well, so that a highlight (blue or red on white, red on
  // cyan, the field being edited) stands out from what it moves over.
  bool Reversed(int attr) const { return ((attr >> 4) & 0x07) >= 2; }
  bool Bold(int attr) const {
    int b = (attr >> 4) & 0x07;
    return kind == 0 ? Bright(attr) || (b >= 2 && b != 7) : Bright(attr);
  }

  std::string Full(uint8_t to) const {
    int f = to & 0x0F, b = (to >> 4) & 0x07;
    if (kind == 16) return JoinSgr(fg[static_cast<size_t>(f)], bg[static_cast<size_t>(b)]);
    std::string out = reset;
    if (kind == 8) {
      if (Bright(to)) out = JoinSgr(out, bold);
      out = JoinSgr(out, fg[static_cast<size_t>(f & 7)]);
      return JoinSgr(out, bg[static_cast<size_t>(b)]);
    }
    if (Reversed(to)) out = JoinSgr(out, reverse);
    if (Bold(to)) out = JoinSgr(out, bold);
    return out;
  }

  std::string Change(int from, uint8_t to) const {
    if (from < 0) return Full(to);
    int f = to & 0x0F, b = (to >> 4) & 0x07;
    bool fgDiffers = (from & 0x0F) != f, bgDiffers = ((from >> 4) & 0x07) != b;
    if (kind == 16) {
      std::string out = fgDiffers ? fg[static_cast<size_t>(f)] : std::string();
      return bgDiffers ? JoinSgr(out, bg[static_cast<size_t>(b)]) : out;
    }
    // Bold and reverse are turned off only by a reset.
    if ((Bold(from) && !Bold(to)) || (kind == 0 && Reversed(from) && !Reversed(to)))
      return Full(to);
    std::string out;
    if (Bold(to) && !Bold(from)) out = bold;
    if (kind == 8) {
      if ((from & 7) != (f & 7)) out = JoinSgr(out, fg[static_cast<size_t>(f & 7)]);
      if (bgDiffers) out = JoinSgr(out, bg[static_cast<size_t>(b)]);
    } else if (Reversed(to) && !Reversed(from)) {
      out = JoinSgr(out, reverse);
    }
    return out;
  }
};

}  // namespace

std::string PaddedCap(const char* name) {
  return Padded(RawCap(name));
}

bool KeypadByHand() {
  return PaddedCap("smkx").empty();
}

std::string PaddedParam(const char* name, int a, int b) {
  const char* cap = RawCap(name);
  if (cap == nullptr) return {};
  return Padded(tiparm(cap, a, b));
}

std::string RepeatProbe() {
  const char* rep = RawCap("rep");
  if (rep == nullptr || RawCap("cup") == nullptr) return {};
  return PaddedParam("cup", 0, 0) + Padded(tiparm(rep, ' ', kRepeatProbeCount)) + "\x1b[6n";
}

TerminalCodes CodesFromTerminfo(bool repeatWorks, bool utf8) {
  TerminalCodes codes;
  codes.reset = PaddedCap("sgr0");
  codes.hideCursor = PaddedCap("civis");
  codes.showCursor = PaddedCap("cnorm");
  codes.move = [](int row, int col) { return PaddedParam("cup", row, col); };
  if (RawCap("cuf") != nullptr) codes.right = [](int n) { return PaddedParam("cuf", n); };
  if (RawCap("hpa") != nullptr) codes.column = [](int col) { return PaddedParam("hpa", col); };
  codes.carriageReturn = PaddedCap("cr");
  // After the last column: only where the terminal holds the cursor there
  // does carriage return and down reach the next row's start.
  if (Flag("xenl") && Flag("am")) codes.down = PaddedCap("cud1");

  auto colours = std::make_shared<Colours>();
  int count = tigetnum(const_cast<char*>("colors"));
  bool ansi = RawCap("setaf") != nullptr && RawCap("setab") != nullptr;
  colours->kind = !ansi || count < 8 ? 0 : count >= 16 ? 16 : 8;
  colours->reset = codes.reset;
  colours->bold = PaddedCap("bold");
  colours->reverse = PaddedCap("rev");
  if (colours->reverse.empty()) colours->reverse = PaddedCap("smso");
  if (colours->kind != 0) {
    for (int i = 0; i < 16; ++i) {
      int n = kAnsiColour[i & 7] + (colours->kind == 16 ? (i & 8) : 0);
      colours->fg[static_cast<size_t>(i)] = PaddedParam("setaf", n);
    }
    for (int i = 0; i < 8; ++i)
      colours->bg[static_cast<size_t>(i)] = PaddedParam("setab", kAnsiColour[i]);
  }
  codes.colours = [colours](uint8_t attr) { return colours->Full(attr); };
  codes.change = [colours](int from, uint8_t to) { return colours->Change(from, to); };

  // The repeat takes its character as one byte, and terminals repeat a
  // character of several UTF-8 bytes unreliably (tmux not at all): it is
  // used for the printable ASCII characters only.
  if (const char* rep = RawCap("rep"); rep != nullptr && repeatWorks) {
    std::string form = rep;
    codes.repeat = [form](const std::string& glyph, int times) -> std::string {
      if (glyph.size() != 1 || glyph[0] < 0x20 || glyph[0] == 0x7F) return {};
      return Padded(tiparm(const_cast<char*>(form.c_str()), glyph[0], times));
    };
  }
  if (!utf8) {
    // acsc pairs a VT100 letter with the terminal's own character for it.
    std::array<char, 128> acs{};
    const char* pairs = RawCap("acsc");
    codes.enterAcs = PaddedCap("smacs");
    codes.exitAcs = PaddedCap("rmacs");
    if (pairs != nullptr && !codes.enterAcs.empty() && !codes.exitAcs.empty()) {
      for (size_t i = 0; pairs[i] != '\0' && pairs[i + 1] != '\0'; i += 2) {
        auto letter = static_cast<unsigned char>(pairs[i]);
        auto shown = static_cast<unsigned char>(pairs[i + 1]);
        if (letter < 128 && shown > 0x20 && shown < 0x7F) acs[letter] = static_cast<char>(shown);
      }
    }
    codes.narrow = [acs](uint8_t ch) {
      NarrowGlyph g = NarrowGlyphOf(ch);
      char shown = g.acs != 0 ? acs[static_cast<unsigned char>(g.acs)] : 0;
      if (shown != 0) return TerminalCodes::NarrowGlyph{std::string(1, shown), true};
      return TerminalCodes::NarrowGlyph{std::string(1, g.ascii), false};
    };
  }
  return codes;
}

const char* TermReason(bool known) {
  static std::string reason;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    reason = "TERM is not set; set it to your terminal's type (such as xterm-256color)";
    return reason.c_str();
  }
  // The value as typed, shortened, with nothing in it the terminal would act on.
  std::string value;
  for (const char* c = term; *c != '\0' && value.size() < 64; ++c) {
    value += *c > 0x20 && *c < 0x7F ? *c : '?';
  }
  reason = "the terminal type '" + value + "' (TERM) " +
           (known ? "cannot move the cursor; set TERM to your terminal's type (such as "
                    "xterm-256color)"
                  : "is unknown on this machine; set TERM to a type it knows (such as "
                    "xterm-256color), or install its description (package ncurses-term)");
  return reason.c_str();
}

bool TerminalTypeUsable(const char** reason) {
  int error = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != 0) {
    *reason = TermReason(false);
    return false;
  }
  bool addressable = RawCap("cup") != nullptr;
  TERMINAL* mine = cur_term;
  set_curterm(saved);
  del_curterm(mine);
  if (!addressable) {
    *reason = TermReason(true);
    return false;
  }
  return true;
}

}  // namespace host
