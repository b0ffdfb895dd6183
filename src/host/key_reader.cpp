/*
 * KeyReader keeps unparsed bytes in pending_. Feed appends bytes and runs Step until a key needs
 * more input. Step dispatches on the first byte: Escape goes to EscapeSequence, high bytes are
 * read as Latin-1 or as UTF-8, and the rest go to Plain. EscapeSequence tries the terminal
 * description's sequences (extra_) first, then CSI (SplitParameters, InterpretCsi), SS3 and the
 * linux console's F-keys, and falls back to Alt+character. Timeout runs Step in quiet mode, which
 * resolves unfinished sequences instead of waiting, and InterpretCsi records the answers to
 * start-up queries in replies_.
 */
#include "host/key_reader.h"

#include <cctype>

#include "pc/key_codes.h"
#include "pc/keyboard.h"

namespace host {

namespace {

constexpr char kEsc = '\x1b';
// No key sequence is longer; a longer one is noise and is dropped.
constexpr size_t kLongestSequence = 64;

namespace key = pc::key;
constexpr uint8_t kShiftFlag = pc::kLeftShift;
constexpr uint8_t kCtrlFlag = pc::kCtrl;
constexpr uint8_t kAltFlag = pc::kAlt;
constexpr uint8_t kCapsFlag = pc::kCapsLock;

// An xterm or kitty modifier parameter (1 + bit set) as BIOS shift flags.
uint8_t FlagsOf(int param) {
  // The parameter is 1 plus a bit set, so 0 and 1 mean no modifiers: 6 gives m = 5, Shift and
  // Ctrl.
  int m = param > 1 ? param - 1 : 0;
  uint8_t flags = 0;
  if (m & 1) flags |= kShiftFlag;
  if (m & 2) flags |= kAltFlag;
  if (m & 4) flags |= kCtrlFlag;
  if (m & 64) flags |= kCapsFlag;
  return flags;
}

DecodedKey WithFlags(uint16_t code, uint8_t flags, bool known) {
  DecodedKey key;
  key.code = code;
  key.shift = (flags & kShiftFlag) != 0;
  key.modsKnown = known;
  key.flags = flags;
  return key;
}

// The cursor-pad keys: scan codes plain, with Ctrl and with Alt (Shift
// leaves the code alone and shows in the flags).
enum Pad { kUp, kDown, kLeft, kRight, kHome, kEnd, kInsert, kDelete, kPageUp, kPageDown };
struct PadCodes {
  uint8_t plain, ctrl, alt;
};
// Indexed by Pad, so the order of these entries must follow the enum.
constexpr PadCodes kPad[] = {
    {0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
    {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
};

DecodedKey PadKey(Pad pad, int modParam, bool known) {
  uint8_t flags = FlagsOf(modParam);
  const PadCodes& c = kPad[pad];
  // Ctrl takes precedence over Alt when both are held, and Shift changes no code.
  uint8_t scan = (flags & kCtrlFlag) ? c.ctrl : (flags & kAltFlag) ? c.alt : c.plain;
  return WithFlags(static_cast<uint16_t>(scan << 8), flags, known);
}

// F1-F12 with their Shift, Ctrl and Alt codes.
DecodedKey FunctionKey(int n, int modParam, bool known) {
  uint8_t flags = FlagsOf(modParam);
  // F1-F10 index the low runs and F11/F12 the high runs: Shift+F5 is 54h + 4 = 58h, plain F12 is
  // 85h + 1 = 86h. n must be 1-12.
  int low = n <= 10 ? n - 1 : -1, high = n - 11;
  int scan;
  if (flags & kCtrlFlag)
    scan = low >= 0 ? 0x5E + low : 0x89 + high;
  else if (flags & kAltFlag)
    scan = low >= 0 ? 0x68 + low : 0x8B + high;
  else if (flags & kShiftFlag)
    scan = low >= 0 ? 0x54 + low : 0x87 + high;
  else
    scan = low >= 0 ? 0x3B + low : 0x85 + high;
  return WithFlags(static_cast<uint16_t>(scan << 8), flags, known);
}

// The keypad's characters in application mode, with the keypad's scan codes.
DecodedKey KeypadChar(char ch) {
  static constexpr struct {
    char ch;
    uint16_t code;
  } kKeypad[] = {{'0', 0x5230}, {'1', 0x4F31}, {'2', 0x5032}, {'3', 0x5133}, {'4', 0x4B34},
                 {'5', 0x4C35}, {'6', 0x4D36}, {'7', 0x4737}, {'8', 0x4838}, {'9', 0x4939},
                 {'.', 0x532E}, {'+', 0x4E2B}, {'-', 0x4A2D}, {'*', 0x372A}, {'/', 0xE02F}};
  // Characters missing from the table, such as ',' and '=' from SS3, fall back to an ordinary
  // character key.
  for (const auto& k : kKeypad)
    if (k.ch == ch) return WithFlags(k.code, 0, false);
  return DecodeKey(static_cast<unsigned char>(ch), false);
}

// A key given by its character and the modifiers held (kitty and
// modifyOtherKeys reports). text: the character it types, 0 when not told.
DecodedKey CharacterKey(uint32_t code, uint32_t text, int modParam) {
  uint8_t flags = FlagsOf(modParam);
  bool ctrl = flags & kCtrlFlag, alt = flags & kAltFlag, shift = flags & kShiftFlag;
  auto make = [&](uint16_t bios) { return WithFlags(bios, flags, true); };
  // For these keys Ctrl wins over Alt, and Alt wins over Shift.
  switch (code) {
    case 13:
      return make(ctrl ? key::kCtrlEnter : alt ? key::kAltEnter : key::kEnter);
    case 9:
      return make(ctrl ? key::kCtrlTab : alt ? key::kAltTab : shift ? key::kShiftTab : key::kTab);
    case 27:
      return make(alt ? key::kAltEscape : key::kEscape);
    case 8:
    case 127:
      return make(ctrl ? key::kCtrlBackspace : alt ? key::kAltBackspace : key::kBackspace);
    default:
      break;
  }
  // The kitty protocol's own numbers for the keypad and its cursor keys.
  if (code >= 57399 && code <= 57408)
    return WithFlags(KeypadChar(static_cast<char>('0' + code - 57399)).code, flags, true);
  if (code >= 57409 && code <= 57413) {
    static constexpr char kSigns[] = "./*-+";
    return WithFlags(KeypadChar(kSigns[code - 57409]).code, flags, true);
  }
  if (code == 57414) return make(ctrl ? key::kCtrlPadEnter : key::kPadEnter);
  // Kitty numbers 57417 and up map through kKitty: 57419 is Up and 57426 is Delete.
  if (code >= 57417 && code <= 57426) {
    static constexpr Pad kKitty[] = {kLeft,     kRight, kUp,  kDown,   kPageUp,
                                     kPageDown, kHome,  kEnd, kInsert, kDelete};
    return PadKey(kKitty[code - 57417], modParam, true);
  }
  // The protocol's other keys (lock and modifier keys, media keys) use the
  // private-use plane; they type nothing.
  if ((code >= 0xE000 && code <= 0xF8FF) || code >= 0x110000) return make(0);
  // Ctrl+letter becomes the matching control character, lowercased first so that Ctrl+Shift+Q
  // equals Ctrl+Q. Characters above 7Fh give no key.
  if (ctrl) {
    uint32_t c = code < 128 ? static_cast<uint32_t>(std::tolower(static_cast<int>(code))) : 0;
    if (c >= 'a' && c <= 'z') return make(DecodeKey(c - 'a' + 1, false).code);
    switch (c) {
      case '[':
        return make(0x1A1B);
      case '\\':
        return make(0x2B1C);
      case ']':
        return make(0x1B1D);
      case '2':
        return make(0x0300);
      case '6':
        return make(0x071E);
      case '-':
        return make(0x0C1F);
      default:
        return make(0);
    }
  }
  if (alt) return make(DecodeKey(code, true).code);
  // The reported text wins. Without it the character is rebuilt from the key: Shift through
  // ShiftedOf, then Caps Lock swaps a letter's case, so 'a' with Shift and Caps Lock ends as 'a'.
  uint32_t ch = text;
  if (ch == 0) {
    ch = code;
    if (shift && ch < 128) ch = static_cast<unsigned char>(ShiftedOf(static_cast<char>(ch)));
    if ((flags & kCapsFlag) && ch < 128 && std::isalpha(static_cast<int>(ch)))
      ch = static_cast<uint32_t>(std::islower(static_cast<int>(ch))
                                     ? std::toupper(static_cast<int>(ch))
                                     : std::tolower(static_cast<int>(ch)));
  }
  return make(DecodeKey(ch, false).code);
}

struct CsiFields {
  char prefix = 0;  // '<', '>', '?', '=' or none
  // Fields split at ';', each split at ':'; an empty number is -1.
  std::vector<std::vector<int>> fields;

  // An absent field, an absent sub-field and an empty number (-1) all give the fallback.
  int Get(size_t field, size_t sub, int fallback) const {
    if (field >= fields.size() || sub >= fields[field].size()) return fallback;
    int v = fields[field][sub];
    return v < 0 ? fallback : v;
  }
};

// For example "1;5:3" gives {{1},{5,3}}, and "97;;98" gives {{97},{-1},{98}}. A leading '<', '>',
// '?' or '=' is kept apart as prefix, and other non-digit bytes are skipped.
CsiFields SplitParameters(const std::string& text) {
  CsiFields out;
  size_t i = 0;
  if (!text.empty() && (text[0] == '<' || text[0] == '>' || text[0] == '?' || text[0] == '='))
    out.prefix = text[i++];
  out.fields.emplace_back(1, -1);
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == ';') {
      out.fields.emplace_back(1, -1);
    } else if (c == ':') {
      out.fields.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      int& v = out.fields.back().back();
      if (v < 0) v = 0;
      // Digits stop accumulating once v reaches 10000000, so an endless number stays below
      // 100000000.
      if (v < 10000000) v = v * 10 + (c - '0');
    }
  }
  return out;
}

// Code 0 means nothing the PC keyboard could send, so it makes no event.
void PushKey(std::vector<InputEvent>& out, DecodedKey key) {
  if (key.code == 0) return;
  InputEvent e;
  e.key = key;
  out.push_back(e);
}

// A complete CSI sequence: parameters and final byte.
void InterpretCsi(const std::string& params, char final, std::vector<InputEvent>& out,
                  TerminalReplies* replies) {
  CsiFields f = SplitParameters(params);
  // "?...u" answers the kitty protocol query, and ">...c" is the secondary device attributes
  // reply, whose first parameter is kept as the terminal kind.
  if (f.prefix == '?' && final == 'u') replies->kitty = true;
  if (f.prefix == '>' && final == 'c') replies->kind = f.Get(0, 0, -1);
  // A cursor report still owed to the start-up query looks like Shift+F3
  // with a modifier: the first one is taken as the report.
  if (replies->cursorReportOwed && f.prefix == 0 && final == 'R' && f.fields.size() == 2) {
    replies->cursorReportOwed = false;
    return;
  }
  // SGR mouse reports have the form <button;col;row M (press) or m (release), in 1-based cells.
  // "<0;10;5M" is a left press at row 4, col 9, and buttons with the motion (32) or wheel (64) bit
  // are dropped.
  if (f.prefix == '<' && (final == 'M' || final == 'm')) {
    int b = f.Get(0, 0, 0);
    if (b & (32 | 64)) return;  // motion and wheel
    InputEvent e;
    e.kind = InputEvent::Kind::kMouse;
    e.mouse.button = b & 3;
    e.mouse.col = f.Get(1, 0, 1) - 1;
    e.mouse.row = f.Get(2, 0, 1) - 1;
    e.mouse.pressed = final == 'M';
    out.push_back(e);
    return;
  }
  if (f.prefix != 0) return;  // answers to queries, not keys
  // Modifiers count as told only when a second field is present: ESC[1;5A is Ctrl+Up, while ESC[A
  // has parameter 1 and no known modifiers.
  bool hasMods = f.fields.size() > 1;
  int mods = f.Get(1, 0, 1);
  switch (final) {
    case 'A':
      return PushKey(out, PadKey(kUp, mods, hasMods));
    case 'B':
      return PushKey(out, PadKey(kDown, mods, hasMods));
    case 'C':
      return PushKey(out, PadKey(kRight, mods, hasMods));
    case 'D':
      return PushKey(out, PadKey(kLeft, mods, hasMods));
    case 'H':
      return PushKey(out, PadKey(kHome, mods, hasMods));
    case 'F':
      return PushKey(out, PadKey(kEnd, mods, hasMods));
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return PushKey(out, FunctionKey(final - 'P' + 1, mods, hasMods));
    case 'Z':
      return PushKey(out, WithFlags(key::kShiftTab, kShiftFlag, false));
    case 'u': {
      // In kitty reports, sub-field 1 of field 1 is the event type, and 3 (release) types nothing.
      // Field 2 is the text, from which control characters are dropped.
      if (f.Get(1, 1, 1) == 3) return;  // a release
      uint32_t text = static_cast<uint32_t>(f.Get(2, 0, 0));
      if (text < 32 || text == 127) text = 0;
      return PushKey(out, CharacterKey(static_cast<uint32_t>(f.Get(0, 0, 0)), text, mods));
    }
    case '~':
      break;
    default:
      return;
  }
  // The '~' forms name their key by the first number, and the several Home/End numbers all map to
  // the same keys.
  int n = f.Get(0, 0, 0);
  switch (n) {
    case 1:
    case 7:
      return PushKey(out, PadKey(kHome, mods, hasMods));
    case 4:
    case 8:
      return PushKey(out, PadKey(kEnd, mods, hasMods));
    case 2:
      return PushKey(out, PadKey(kInsert, mods, hasMods));
    case 3:
      return PushKey(out, PadKey(kDelete, mods, hasMods));
    case 5:
      return PushKey(out, PadKey(kPageUp, mods, hasMods));
    case 6:
      return PushKey(out, PadKey(kPageDown, mods, hasMods));
    case 27: {  // modifyOtherKeys: 27 ; modifiers ; character
      uint32_t code = static_cast<uint32_t>(f.Get(2, 0, 0));
      bool printable = code >= 32 && code != 127;
      return PushKey(out, CharacterKey(code, printable ? code : 0, mods));
    }
    default:
      break;
  }
  // xterm's numbers for F1-F12 skip 16 and 22: ESC[15;2~ is Shift+F5, 5800h.
  static constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 12; ++i)
    if (kFunctionNumbers[i] == n) return PushKey(out, FunctionKey(i + 1, mods, hasMods));
}

// The final byte of an SS3 sequence, as a key; code 0 when none.
DecodedKey Ss3Key(char final, int mods, bool hasMods) {
  // The final bytes 'j' to 'y' and 'X' come from the keypad in application mode, and 'p'-'y' are
  // its digits 0-9.
  switch (final) {
    case 'A':
      return PadKey(kUp, mods, hasMods);
    case 'B':
      return PadKey(kDown, mods, hasMods);
    case 'C':
      return PadKey(kRight, mods, hasMods);
    case 'D':
      return PadKey(kLeft, mods, hasMods);
    case 'H':
      return PadKey(kHome, mods, hasMods);
    case 'F':
      return PadKey(kEnd, mods, hasMods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1, mods, hasMods);
    case 'M':
      return WithFlags(key::kPadEnter, 0, false);
    case 'j':
      return KeypadChar('*');
    case 'k':
      return KeypadChar('+');
    case 'l':
      return KeypadChar(',');
    case 'm':
      return KeypadChar('-');
    case 'n':
      return KeypadChar('.');
    case 'o':
      return KeypadChar('/');
    case 'X':
      return KeypadChar('=');
    default:
      break;
  }
  if (final >= 'p' && final <= 'y') return KeypadChar(static_cast<char>('0' + final - 'p'));
  return {};
}

}  // namespace

void KeyReader::AddSequence(const std::string& bytes, DecodedKey key) {
  // A sequence shorter than two bytes, longer than the limit, not starting with Escape or mapped
  // to no key is ignored, so a lone Escape can never match one.
  if (bytes.size() < 2 || bytes.size() > kLongestSequence || bytes[0] != kEsc || key.code == 0)
    return;
  extra_.emplace_back(bytes, key);
}

void KeyReader::SetBackspace(char byte) {
  if (byte == '\b' || byte == '\x7f') backspace_ = byte;
}

// Whichever of ^H and DEL backspace_ holds is Backspace, and the other is Ctrl+Backspace. Under
// modifyOtherKeys a plain printable character gets known flags, with Caps Lock set only for a
// capital letter.
DecodedKey KeyReader::Plain(unsigned char c) const {
  if (c == '\b' || c == 0x7F)
    return WithFlags(
        c == static_cast<unsigned char>(backspace_) ? key::kBackspace : key::kCtrlBackspace, 0,
        false);
  DecodedKey key = DecodeKey(c, false);
  if (modifiersReported_ && c >= 0x20 && c < 0x7F)
    key = WithFlags(key.code, std::isupper(c) ? kCapsFlag : 0, true);
  return key;
}

void KeyReader::Feed(const char* data, size_t size, std::vector<InputEvent>& out) {
  pending_.append(data, size);
  // The loop stops when Step needs more bytes, which leaves the unfinished sequence in pending_
  // for the next Feed or Timeout.
  while (!pending_.empty() && Step(false, out) == Parse::kDone) {
  }
}

// A quiet Step always returns kDone and consumes at least one byte, so this loop empties pending_.
void KeyReader::Timeout(std::vector<InputEvent>& out) {
  while (!pending_.empty()) Step(true, out);
}

size_t KeyReader::Utf8(bool quiet, std::vector<InputEvent>& out) {
  unsigned char lead = static_cast<unsigned char>(pending_[0]);
  // Lead bytes C0h-DFh start two bytes, E0h-EFh three and F0h-F7h four. A continuation byte
  // (80h-BFh) as lead is dropped alone.
  size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0) return 1;  // a stray continuation byte
  // The mask keeps the lead's payload bits (1Fh, 0Fh, 07h for two, three and four bytes): C3h A9h
  // gives 03h << 6 | 29h = E9h.
  uint32_t value = lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    // A character cut short waits (0) unless quiet, in which case everything pending is dropped.
    if (i >= pending_.size()) return quiet ? pending_.size() : 0;
    unsigned char c = static_cast<unsigned char>(pending_[i]);
    if ((c & 0xC0) != 0x80) return i;  // broken: drop what was read
    value = value << 6 | (c & 0x3F);
  }
  PushKey(out, DecodeKey(value, false));
  return length;
}

KeyReader::Parse KeyReader::Step(bool quiet, std::vector<InputEvent>& out) {
  size_t used = 0;
  unsigned char c = static_cast<unsigned char>(pending_[0]);
  if (c == static_cast<unsigned char>(kEsc)) {
    if (EscapeSequence(quiet, out, &used) == Parse::kNeedMore) return Parse::kNeedMore;
  } else if (c >= 0x80 && !utf8_) {
    PushKey(out, DecodeKey(c, false));
    used = 1;
  } else if (c >= 0x80) {
    used = Utf8(quiet, out);
    if (used == 0) return Parse::kNeedMore;
  } else {
    PushKey(out, Plain(c));
    used = 1;
  }
  // Every path that reaches here has set used to the number of bytes the key took.
  pending_.erase(0, used);
  return Parse::kDone;
}

KeyReader::Parse KeyReader::EscapeSequence(bool quiet, std::vector<InputEvent>& out, size_t* used) {
  const std::string& p = pending_;
  bool longerExtra = false;
  // Description sequences are tried first, in the order added. When pending_ is still a prefix of
  // one, longerExtra makes the later fallbacks wait for more bytes.
  for (const auto& [bytes, key] : extra_) {
    if (p.compare(0, bytes.size(), bytes) == 0) {
      PushKey(out, key);
      *used = bytes.size();
      return Parse::kDone;
    }
    if (bytes.compare(0, p.size(), p) == 0) longerExtra = true;
  }
  auto need = [&]() { return quiet ? Parse::kDone : Parse::kNeedMore; };
  // A lone Escape may start a sequence, so it waits, and only a quiet step reads it as the Escape
  // key.
  if (p.size() < 2) {
    if (!quiet) return Parse::kNeedMore;
    PushKey(out, DecodeKey(27, false));
    *used = 1;
    return Parse::kDone;
  }
  char second = p[1];
  if (second == '[') {
    // The linux console's ESC [ [ A-E is F1-F5. Any other fourth byte still consumes four bytes
    // without a key.
    if (p.size() >= 3 && p[2] == '[') {  // the linux console's F1-F5
      if (p.size() < 4) {
        if (need() == Parse::kNeedMore) return Parse::kNeedMore;
        *used = p.size();
        return Parse::kDone;
      }
      if (p[3] >= 'A' && p[3] <= 'E') PushKey(out, FunctionKey(p[3] - 'A' + 1, 1, false));
      *used = 4;
      return Parse::kDone;
    }
    size_t i = 2;
    // A byte 40h-7Eh ends the CSI. A byte outside 20h-3Fh aborts it, dropping only what came
    // before so that the byte is read again next.
    while (i < p.size() && i < kLongestSequence) {
      unsigned char b = static_cast<unsigned char>(p[i]);
      if (b >= 0x40 && b <= 0x7E) {
        InterpretCsi(p.substr(2, i - 2), static_cast<char>(b), out, &replies_);
        *used = i + 1;
        return Parse::kDone;
      }
      if (b < 0x20 || b > 0x3F) {  // not part of a sequence: drop what came before
        *used = i;
        return Parse::kDone;
      }
      ++i;
    }
    // An unfinished CSI waits unless quiet or past the length limit. Otherwise its bytes are
    // dropped, and a bare ESC [ on a quiet step is read as Alt+[.
    if (i < kLongestSequence && !quiet) return Parse::kNeedMore;
    if (p.size() == 2 && quiet) PushKey(out, DecodeKey('[', true));
    *used = i;
    return Parse::kDone;
  }
  if (second == 'O') {
    // SS3, in some terminals with a modifier before the final byte (ESC O 2 P).
    size_t i = 2;
    while (i < p.size() && i < 8 && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';')) ++i;
    if (i < p.size()) {
      CsiFields f = SplitParameters(p.substr(2, i - 2));
      bool hasMods = i > 2;
      // A single parameter is the modifier itself ("ESC O 2 P" is Shift+F1), while two take the
      // second ("ESC O 1;2 P").
      int mods = f.fields.size() > 1 ? f.Get(1, 0, 1) : f.Get(0, 0, 1);
      DecodedKey key = Ss3Key(p[i], mods, hasMods);
      if (key.code != 0) {
        PushKey(out, key);
        *used = i + 1;
        return Parse::kDone;
      }
    } else if (!quiet) {
      return Parse::kNeedMore;
    }
    // Completes no key: Alt+O, and what follows is read on its own.
    PushKey(out, DecodeKey('O', true));
    *used = 2;
    return Parse::kDone;
  }
  // Waits only while a description sequence could still complete, so that Alt+character is not
  // taken too early.
  if (longerExtra && !quiet) return Parse::kNeedMore;
  // For ESC ESC only the first Escape is consumed, and the second starts a new sequence.
  if (second == kEsc) {
    PushKey(out, DecodeKey(27, false));
    *used = 1;
    return Parse::kDone;
  }
  unsigned char s = static_cast<unsigned char>(second);
  if (s >= 0x80) {  // Escape, then a character of its own
    PushKey(out, DecodeKey(27, false));
    *used = 1;
    return Parse::kDone;
  }
  // A control character after Escape leaves Escape alone and reads the control next. A printable
  // one is Alt+character and takes both bytes.
  PushKey(out, s < 0x20 || s == 0x7F ? DecodeKey(27, false) : DecodeKey(s, true));
  *used = s < 0x20 || s == 0x7F ? 1 : 2;
  return Parse::kDone;
}

}  // namespace host
