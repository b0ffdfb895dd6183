#pragma once
// The modem itself, free of any descriptor: the AT command interpreter, the
// result codes and their framing, the dialler's states and the "+++" escape
// with its guard times. Time comes in as arguments, so a test can drive the
// modem on a clock of its own; the outside world is reached through
// ModemHost, which the emulator backs with the line and a TCP connection.
//
// States:
//   command         AT commands from the line; no call.
//   dialling        a call is being set up; any byte from the line, S7
//                   seconds without an answer, or a refusal ends it with
//                   NO CARRIER.
//   online          data mode: bytes pass both ways untouched. S12 (in 50ths
//                   of a second) of silence, three S2 characters each within
//                   S12 of the one before, and S12 of silence again bring the
//                   modem to online command mode with OK.
//   online command  AT commands with the call kept up; ATO goes back online,
//                   ATH hangs up. Data from the remote side waits meanwhile.
// A DTR drop (on a real serial line) and the computer closing the pty end a
// call too; so do ATZ and the remote side hanging up.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "phone_book.h"

namespace plovmodem {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

class ModemHost {
 public:
  virtual ~ModemHost() = default;
  // Bytes for the computer on the serial line (echo, results, remote data).
  virtual void ToLine(std::string_view bytes) = 0;
  // Bytes for the remote side of the call.
  virtual void ToRemote(std::string_view bytes) = 0;
  // Starts a call to HOST:PORT. The outcome comes back later through
  // Modem::CallConnected or Modem::CallFailed, never from inside this call.
  virtual void StartCall(const std::string& address) = 0;
  // Ends the call or abandons the call being set up.
  virtual void EndCall() = 0;
  virtual void Log(std::string_view line) = 0;
};

enum class ResultCode {
  kOk = 0,
  kConnect = 1,
  kRing = 2,
  kNoCarrier = 3,
  kError = 4,
  kNoDialTone = 6,
  kBusy = 7,
  kNoAnswer = 8,
};

const char* ResultText(ResultCode code);

class Modem {
 public:
  enum class State { kCommand, kDialling, kOnline, kOnlineCommand };

  // A command line holds at most this many characters, "AT" included; a
  // longer one is answered with ERROR.
  static constexpr size_t kMaxCommandLine = 255;
  static constexpr int kRegisterCount = 100;  // S0 .. S99

  Modem(ModemHost& host, PhoneBook book, unsigned connectSpeed);

  // Bytes typed on the line, all received at `now`.
  void FromLine(std::string_view bytes, TimePoint now);
  // Runs the timers (escape guard time, dial time-out).
  void Tick(TimePoint now);
  // When Tick next has something to do, if ever.
  std::optional<TimePoint> NextDeadline() const;

  void CallConnected(TimePoint now);
  void CallFailed(std::string_view reason);
  void FromRemote(std::string_view bytes);
  void CallDropped(std::string_view reason);
  // The computer dropped DTR (seen only on a real serial line).
  void DtrDropped();
  // The computer closed the line: whatever the call, nobody is left to hear
  // it. Hangs up without a word.
  void LineClosed();

  State state() const { return state_; }
  bool InCall() const { return state_ == State::kOnline || state_ == State::kOnlineCommand; }
  uint8_t Register(int n) const { return registers_.at(n); }

  // What the command line sets (E, V, Q, X, M, L, &C, &D).
  struct Settings {
    bool echo = true;
    bool verbose = true;
    bool quiet = false;
    int extended = 4;  // X: 0 bare CONNECT; 1 with speed; 3,4 BUSY detected
    int speaker = 1;
    int volume = 2;
    int dcd = 1;  // &C
    int dtr = 2;  // &D: 0 ignores DTR, otherwise a drop hangs up
  };

 private:
  void Reset();
  void CommandByte(char c, TimePoint now);
  void Execute(const std::string& body, TimePoint now);
  // Runs one command line (the text after AT). Returns false when it ended
  // in a dial that answers later; otherwise `result` is the final result.
  bool Interpret(const std::string& body, TimePoint now, std::string& info, ResultCode& result);
  // The result, or nothing when the call is being set up.
  std::optional<ResultCode> Dial(std::string_view dialString, TimePoint now);
  void OnlineBytes(std::string_view bytes, TimePoint now);
  void Result(ResultCode code);
  void Info(std::string& info, std::string_view text) const;
  void EndCallWith(ResultCode code, std::string_view why);
  // Ends a call in progress (H0, Z) and notes it for the log.
  void HangUpCall();
  Clock::duration GuardTime() const;

  ModemHost& host_;
  PhoneBook book_;
  unsigned connectSpeed_;
  Settings settings_;
  std::array<uint8_t, kRegisterCount> registers_{};
  int currentRegister_ = 0;

  State state_ = State::kCommand;

  // Command line assembly: wait for 'A', then 'T' (a line) or '/' (repeat).
  enum class Scan { kIdle, kGotA, kLine };
  Scan scan_ = Scan::kIdle;
  std::string line_;
  bool overflow_ = false;
  std::string lastLine_;
  std::string note_;  // why a command line ended as it did, for the log

  // Dialling.
  TimePoint dialDeadline_{};
  std::string dialled_;

  // Escape detection while online.
  TimePoint lastLineByte_{};
  TimePoint lastEscapeChar_{};
  int escapeCount_ = 0;
};

}  // namespace plovmodem
