/*
 * Implements the Hayes command interpreter and the online data path. Bytes from the computer enter
 * through FromLine, which, depending on the state, scans for AT command lines, passes data to the
 * remote side while watching for the escape sequence, or abandons a dial. Commands reach the
 * ModemHost as StartCall and EndCall. The host reports back through CallConnected, CallFailed,
 * CallDropped, FromRemote, DtrDropped and LineClosed. The dial time-out and the end of an escape
 * are handled in Tick, whose next due time NextDeadline gives. Result codes go to the line as
 * words or numbers, as V, Q and X choose.
 */
#include "modem.h"

#include <cstdio>

namespace plovmodem {

namespace {

constexpr std::string_view kIdentity = "plovmodem 1.0 Hayes-compatible emulator";

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Command text as the log shows it: control and 8-bit characters as \xNN.
std::string Printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Numeric codes of CONNECT with a speed, as the common 2400 bps modems gave
// them; other speeds answer the plain CONNECT code.
int ConnectCode(unsigned speed) {
  switch (speed) {
    case 1200:
      return 5;
    case 2400:
      return 10;
    case 4800:
      return 11;
    case 9600:
      return 12;
    default:
      return 1;
  }
}

}  // namespace

const char* ResultText(ResultCode code) {
  switch (code) {
    case ResultCode::kOk:
      return "OK";
    case ResultCode::kConnect:
      return "CONNECT";
    case ResultCode::kRing:
      return "RING";
    case ResultCode::kNoCarrier:
      return "NO CARRIER";
    case ResultCode::kError:
      return "ERROR";
    case ResultCode::kNoDialTone:
      return "NO DIAL TONE";
    case ResultCode::kBusy:
      return "BUSY";
    case ResultCode::kNoAnswer:
      return "NO ANSWER";
  }
  return "ERROR";
}

Modem::Modem(ModemHost& host, PhoneBook book, unsigned connectSpeed)
    : host_(host), book_(std::move(book)), connectSpeed_(connectSpeed) {
  Reset();
}

// Restores the settings and S-registers that Z and &F give; any register not set here reads 0.
void Modem::Reset() {
  settings_ = Settings{};
  registers_.fill(0);
  registers_[2] = '+';  // escape character
  registers_[3] = '\r';
  registers_[4] = '\n';
  registers_[5] = '\b';
  registers_[6] = 2;   // wait for dial tone, seconds
  registers_[7] = 50;  // wait for carrier, seconds
  registers_[8] = 2;   // comma pause, seconds
  registers_[9] = 6;
  registers_[10] = 14;
  registers_[11] = 95;
  registers_[12] = 50;  // escape guard time, 50ths of a second
  currentRegister_ = 0;
}

Clock::duration Modem::GuardTime() const {
  // S12 counts fiftieths of a second, so the default of 50 gives 50 × 20 ms = 1 s, and 0 gives no
  // guard time at all.
  return std::chrono::milliseconds(20) * registers_[12];
}

void Modem::FromLine(std::string_view bytes, TimePoint now) {
  // A guard time or dial time-out that ran out before these bytes came
  // counts first.
  Tick(now);
  // The state is read again for each byte because a command can change it partway through a
  // buffer. After ATO and its carriage return, the rest of the same buffer goes to OnlineBytes as
  // data.
  size_t i = 0;
  while (i < bytes.size()) {
    switch (state_) {
      case State::kDialling:
        // Any key abandons the call being set up; the key itself is spent.
        ++i;
        EndCallWith(ResultCode::kNoCarrier, "dial abandoned by a character from the line");
        break;
      case State::kOnline:
        OnlineBytes(bytes.substr(i), now);
        return;
      case State::kCommand:
      case State::kOnlineCommand:
        CommandByte(bytes[i++], now);
        break;
    }
  }
}

void Modem::CommandByte(char c, TimePoint now) {
  // Echo comes before scanning, so an echoed carriage return reaches the line ahead of the result
  // it triggers.
  if (settings_.echo) host_.ToLine(std::string_view(&c, 1));
  const auto u = static_cast<unsigned char>(c);
  switch (scan_) {
    case Scan::kIdle:
      if (Upper(c) == 'A') scan_ = Scan::kGotA;
      break;
    case Scan::kGotA:
      if (Upper(c) == 'T') {
        scan_ = Scan::kLine;
        line_.clear();
        overflow_ = false;
      } else if (c == '/') {
        scan_ = Scan::kIdle;
        host_.Log("A/ repeats AT" + Printable(lastLine_));
        Execute(lastLine_, now);
      } else if (Upper(c) != 'A') {
        scan_ = Scan::kIdle;
      }
      break;
    case Scan::kLine:
      // S3 ends the line and S5 deletes a character. Both are compared as unsigned bytes, so any
      // register value works.
      if (u == registers_[3]) {
        scan_ = Scan::kIdle;
        if (overflow_) {
          host_.Log("command line longer than " + std::to_string(kMaxCommandLine) +
                    " characters -> ERROR");
          Result(ResultCode::kError);
        } else {
          // The line is saved before it runs, so A/ repeats it even if it failed. An overflowed
          // line is never saved.
          lastLine_ = line_;
          Execute(line_, now);
        }
      } else if (u == registers_[5]) {
        if (!line_.empty()) line_.pop_back();
      } else if (u < 0x20 || u == 0x7F) {
        // Other control characters do not belong to a command line.
      } else if (line_.size() + 2 < kMaxCommandLine) {
        line_.push_back(c);
      } else {
        // Reached once the body plus the two characters of AT would exceed kMaxCommandLine.
        // Pushing stops at a body of kMaxCommandLine − 2 characters, and any further character
        // makes the whole line answer ERROR rather than run a cut-off prefix.
        overflow_ = true;
      }
      break;
  }
}

void Modem::Execute(const std::string& body, TimePoint now) {
  std::string info;
  ResultCode result = ResultCode::kOk;
  note_.clear();
  // Interpret returns false when a dial has started. No result is sent now; it comes later, when
  // the call connects, fails or times out.
  const bool answered = Interpret(body, now, info, result);
  if (!info.empty()) host_.ToLine(info);
  if (answered) {
    std::string text = ResultText(result);
    // This text is only for the log. What reaches the line is built separately by Result from the
    // same settings.
    if (result == ResultCode::kConnect && settings_.extended > 0) {
      text += " " + std::to_string(connectSpeed_);
    }
    if (!note_.empty()) text += " (" + note_ + ")";
    host_.Log("AT" + Printable(body) + " -> " + text);
    Result(result);
  }
}

namespace {

// The commands whose number (absent reads as 0) may be at most `most` and
// goes straight into a setting; more is an ERROR. B chooses a modulation
// this emulator does not have, so it only checks its number.
struct SettingCommand {
  char letter;
  int most;
  void (*apply)(Modem::Settings& settings, int value);
};

constexpr SettingCommand kSettingCommands[] = {
    {'E', 1, [](Modem::Settings& s, int v) { s.echo = v == 1; }},
    {'V', 1, [](Modem::Settings& s, int v) { s.verbose = v == 1; }},
    {'Q', 1, [](Modem::Settings& s, int v) { s.quiet = v == 1; }},
    {'X', 4, [](Modem::Settings& s, int v) { s.extended = v; }},
    {'M', 3, [](Modem::Settings& s, int v) { s.speaker = v; }},
    {'L', 3, [](Modem::Settings& s, int v) { s.volume = v; }},
    {'B', 1, [](Modem::Settings&, int) {}},
};

const SettingCommand* FindSettingCommand(char letter) {
  for (const SettingCommand& command : kSettingCommands) {
    if (command.letter == letter) return &command;
  }
  return nullptr;
}

}  // namespace

void Modem::HangUpCall() {
  if (!InCall()) return;
  host_.EndCall();
  state_ = State::kCommand;
  note_ = "hung up " + dialled_;
}

bool Modem::Interpret(const std::string& body, TimePoint now, std::string& info,
                      ResultCode& result) {
  size_t i = 0;
  // An optional decimal argument; absent reads as 0. Large values are held
  // at 1000 so that they fail the range checks instead of wrapping.
  auto argument = [&](int& value) {
    bool any = false;
    value = 0;
    while (i < body.size() && IsDigit(body[i])) {
      any = true;
      // For 123456 the value goes 1, 12, 123, 1234 and then stops growing. It stays above every
      // limit checked here without overflowing an int.
      if (value < 1000) value = value * 10 + (body[i] - '0');
      ++i;
    }
    return any;
  };
  auto fail = [&result] {
    result = ResultCode::kError;
    return true;
  };

  // Commands take effect as they are read, left to right. In ATE1X9, E1 has already taken effect
  // by the time X9 answers ERROR.
  while (i < body.size()) {
    const char c = Upper(body[i++]);
    if (c == ' ') continue;
    int v = 0;
    if (const SettingCommand* command = FindSettingCommand(c)) {
      argument(v);
      if (v > command->most) return fail();
      command->apply(settings_, v);
      continue;
    }
    switch (c) {
      case 'D': {
        // D takes the rest of the line as its dial string, so no command after it runs.
        auto dial = Dial(std::string_view(body).substr(i), now);
        if (!dial) return false;
        result = *dial;
        return true;
      }
      case 'H':
        argument(v);
        if (v > 1) return fail();
        // H1 is accepted but changes nothing.
        if (v == 0) HangUpCall();
        break;
      case 'I':
        argument(v);
        if (v > 9) return fail();
        Info(info, kIdentity);
        break;
      case 'O':
        argument(v);
        if (v > 1) return fail();
        // With no call up, O answers NO CARRIER and leaves the state as it was.
        if (!InCall()) {
          result = ResultCode::kNoCarrier;
          return true;
        }
        state_ = State::kOnline;
        lastLineByte_ = now;
        escapeCount_ = 0;
        result = ResultCode::kConnect;
        return true;
      case 'Z':
        // Reset to the defaults; the rest of the line is not read.
        argument(v);
        if (v > 1) return fail();
        HangUpCall();
        Reset();
        result = ResultCode::kOk;
        return true;
      case 'S':
        // S needs a number below kRegisterCount. It only selects the register that a following ?
        // reads or = writes, as in ATS7=30 or ATS0?.
        if (!argument(v) || v >= kRegisterCount) return fail();
        currentRegister_ = v;
        break;
      case '?': {
        char value[8];
        // Prints three digits with leading zeros, for example 002 for S6 after a reset.
        std::snprintf(value, sizeof value, "%03u", registers_[currentRegister_]);
        Info(info, value);
        break;
      }
      case '=':
        // A bare = stores 0.
        argument(v);
        if (v > 255) return fail();
        registers_[currentRegister_] = static_cast<uint8_t>(v);
        break;
      case '&': {
        // An & at the end of the line has no letter to act on, so it is an ERROR.
        if (i >= body.size()) return fail();
        const char sub = Upper(body[i++]);
        argument(v);
        if (sub == 'F' && v == 0) {
          Reset();
        } else if (sub == 'C' && v <= 1) {
          settings_.dcd = v;
        } else if (sub == 'D' && v <= 3) {
          settings_.dtr = v;
        } else {
          return fail();
        }
        break;
      }
      default:
        return fail();
    }
  }
  result = ResultCode::kOk;
  return true;
}

std::optional<ResultCode> Modem::Dial(std::string_view dialString, TimePoint now) {
  if (InCall()) {
    note_ = "a call is up";
    return ResultCode::kError;
  }
  std::string number;
  for (char c : dialString) {
    const char u = Upper(c);
    // Only digits, *, # and comma go into the number used in notes and logs. The listed modifier
    // letters and punctuation are skipped, and any other character rejects the string. The phone
    // book itself is searched with the full dial string.
    if (IsDigit(u) || u == '*' || u == '#' || u == ',') {
      number.push_back(u);
    } else if (std::string_view("TPW@!R; -().").find(u) == std::string_view::npos) {
      note_ = "not a dial string";
      return ResultCode::kError;
    }
  }
  auto destination = book_.Lookup(dialString);
  if (!destination) {
    note_ = number.empty() ? "no number" : "nothing answers " + number;
    return ResultCode::kNoCarrier;
  }
  if (destination->kind == Destination::Kind::kBusy) {
    // Below X3 the modem does not tell a busy line from no carrier.
    note_ = number + " is busy";
    return settings_.extended >= 3 ? ResultCode::kBusy : ResultCode::kNoCarrier;
  }
  dialled_ = number + " at " + destination->address;
  // The state changes before StartCall, so a host that reports failure from inside StartCall still
  // finds a dial in progress when CallFailed checks.
  state_ = State::kDialling;
  // With the default S7 of 50, the connection must be made within 50 s; once now passes this
  // deadline, Tick answers NO CARRIER.
  dialDeadline_ = now + std::chrono::seconds(registers_[7]);
  host_.Log("ATD" + Printable(dialString) + " -> dialling " + dialled_);
  host_.StartCall(destination->address);
  return std::nullopt;
}

void Modem::OnlineBytes(std::string_view bytes, TimePoint now) {
  const unsigned escape = registers_[2];
  const Clock::duration guard = GuardTime();
  for (char c : bytes) {
    // When S2 is above 127, no byte counts as an escape. With a 1 s guard, a pause of at least 1 s
    // followed by +++ in one read counts 1, 2, 3, because each + comes within the guard of the one
    // before. A fourth + resets the count to 0, since the line was not quiet before it; any other
    // byte resets it too.
    if (escape <= 127 && static_cast<unsigned char>(c) == escape) {
      const bool quietBefore = now - lastLineByte_ >= guard;
      if (escapeCount_ > 0 && escapeCount_ < 3 && now - lastEscapeChar_ <= guard) {
        ++escapeCount_;
      } else {
        escapeCount_ = quietBefore ? 1 : 0;
      }
      if (escapeCount_ > 0) lastEscapeChar_ = now;
    } else {
      escapeCount_ = 0;
    }
    lastLineByte_ = now;
  }
  // The escape characters go to the remote side too, as on any modem.
  host_.ToRemote(bytes);
}

void Modem::Tick(TimePoint now) {
  // Both checks compare against `now`, so each fires only when Tick is next called; NextDeadline
  // gives the time by which to call it.
  if (state_ == State::kDialling && now >= dialDeadline_) {
    EndCallWith(ResultCode::kNoCarrier,
                "no answer within " + std::to_string(registers_[7]) + " s from " + dialled_);
  }
  if (state_ == State::kOnline && escapeCount_ == 3 && now - lastEscapeChar_ >= GuardTime()) {
    escapeCount_ = 0;
    state_ = State::kOnlineCommand;
    // Scanning restarts so that a stray A seen before the call went online cannot join the next
    // command.
    scan_ = Scan::kIdle;
    host_.Log("escape: online command mode, the call stays up -> OK");
    Result(ResultCode::kOk);
  }
}

std::optional<TimePoint> Modem::NextDeadline() const {
  if (state_ == State::kDialling) return dialDeadline_;
  if (state_ == State::kOnline && escapeCount_ == 3) return lastEscapeChar_ + GuardTime();
  return std::nullopt;
}

void Modem::CallConnected(TimePoint now) {
  // This check makes late reports harmless: a connection that completes after the dial was
  // abandoned or timed out changes nothing.
  if (state_ != State::kDialling) return;
  state_ = State::kOnline;
  lastLineByte_ = now;
  escapeCount_ = 0;
  host_.Log("connected to " + dialled_ + " -> CONNECT " + std::to_string(connectSpeed_));
  Result(ResultCode::kConnect);
}

void Modem::CallFailed(std::string_view reason) {
  if (state_ != State::kDialling) return;
  EndCallWith(ResultCode::kNoCarrier, "call to " + dialled_ + " failed: " + std::string(reason));
}

void Modem::FromRemote(std::string_view bytes) {
  // Remote data that arrives while dialling or in online command mode is dropped, not queued.
  if (state_ == State::kOnline) host_.ToLine(bytes);
}

void Modem::CallDropped(std::string_view reason) {
  if (state_ == State::kDialling) {
    CallFailed(reason);
  } else if (InCall()) {
    EndCallWith(ResultCode::kNoCarrier, "call to " + dialled_ + " ended: " + std::string(reason));
  }
}

void Modem::DtrDropped() {
  // &D0 ignores DTR altogether.
  if (settings_.dtr == 0) return;
  if (InCall() || state_ == State::kDialling) {
    EndCallWith(ResultCode::kNoCarrier, "DTR dropped: hung up");
  }
}

// Unlike DtrDropped, this sends no result code and returns to command mode whatever &D says.
void Modem::LineClosed() {
  if (InCall() || state_ == State::kDialling) {
    host_.EndCall();
    host_.Log("the computer closed the line: hung up " + dialled_);
  }
  state_ = State::kCommand;
  scan_ = Scan::kIdle;
  escapeCount_ = 0;
}

void Modem::EndCallWith(ResultCode code, std::string_view why) {
  // EndCall is also sent while only dialling, so the host can stop a connection attempt that has
  // not completed.
  host_.EndCall();
  state_ = State::kCommand;
  scan_ = Scan::kIdle;
  escapeCount_ = 0;
  host_.Log(std::string(why) + " -> " + ResultText(code));
  Result(code);
}

void Modem::Info(std::string& info, std::string_view text) const {
  const char cr = static_cast<char>(registers_[3]);
  const char lf = static_cast<char>(registers_[4]);
  // With V1, the text is preceded by CR LF, like the verbose result codes.
  if (settings_.verbose) {
    info += cr;
    info += lf;
  }
  info += text;
  info += cr;
  info += lf;
}

void Modem::Result(ResultCode code) {
  // Q1 suppresses every result code, including CONNECT and NO CARRIER; text from Info is still
  // sent.
  if (settings_.quiet) return;
  const char cr = static_cast<char>(registers_[3]);
  const char lf = static_cast<char>(registers_[4]);
  std::string out;
  if (settings_.verbose) {
    out += cr;
    out += lf;
    out += ResultText(code);
    if (code == ResultCode::kConnect && settings_.extended > 0) {
      out += " " + std::to_string(connectSpeed_);
    }
    out += cr;
    out += lf;
  } else {
    // In numeric mode, the code is the enum's value followed by CR only. The exception is CONNECT
    // under X1 and above, which carries its speed: at 2400 it is 10 followed by CR.
    int number = static_cast<int>(code);
    if (code == ResultCode::kConnect && settings_.extended > 0) number = ConnectCode(connectSpeed_);
    out += std::to_string(number);
    out += cr;
  }
  host_.ToLine(out);
}

}  // namespace plovmodem
