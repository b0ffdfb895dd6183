/*
 * Turns status reports into either a bare message code or a finished text and hands them to the
 * program's callback. Message texts sit in a table indexed by SlotOf and built on first use.
 * Placeholder values are set by SetPlaceholder and spliced into texts by ExpandPlaceholders.
 * StatusOutputOpen must run before text reports, since it allocates the buffer ReportStatus writes
 * into and sets the level limit; StatusOutputClose drops both. The output and the placeholders
 * live in one StatusState reached through pc::Scoped.
 */
#include "transfer/status.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "pc/scoped_impl.h"
#include "transfer/session_flags.h"

namespace plov {

namespace {

struct Message {
  int code;
  const char* text;
};

constexpr Message kMessages[] = {
    {kMsgCantInitializeCom, "Can't initialize COM$P"},
    {kMsgCantResetCom, "Can't reset COM$P"},
    {kMsgLookingForModem, "Looking for modem on COM$P at $B baud."},
    {kMsgSwitchingRate, "Switching to $B baud."},
    {kMsgDialing, "Dialing the modem."},
    {kMsgFoundModem, "Found a modem on COM$P"},
    {kMsgSearchingConnectRate, "Searching CONNECT string for baudrate."},
    {kMsgDialFailed, "Dial failed!"},
    {kMsgLogonIdAndPassword, "LogonID = $I  Password = $W"},
    {kMsgReadingLogin, "Reading the login information."},
    {kMsgSendingLoginVerification, "Sending login verification."},
    {kMsgPasswordsDontMatch, "Passwords don't match!"},
    {kMsgLoggingIn, "Logging in."},
    {kMsgNoLoginVerification, "Can't get login verification!"},
    {kMsgWaitingForLoginVerification, "Waiting for login verification."},
    {kMsgLoginVerified, "We received login verification."},
    {kMsgReceivingTo, "Receiving to $F"},
    {kMsgTransmitting, "Transmitting the registration."},
    {kMsgAsciiUnsupported, "The ASCII protocol is unsupported at this time."},
    {kMsgZmodemUnsupported, "The ZMODEM protocol is unsupported at this time."},
    {kMsgExt1Unsupported, "The EXT1 protocol is unsupported at this time."},
    {kMsgExt2Unsupported, "The EXT2 protocol is unsupported at this time."},
    {kMsgProtocolUnsupported, "Unsupported protocol!"},
    {kMsgPlovProtocol, "Transmitting with the PLOV protocol"},
    {kMsgWritingReceiveBuffer, "Writing receive buffer."},
    {kMsgWaitingForBlock, "Waiting for a block."},
    {kMsgBlockTimeout, "Timeout reading a block."},
    {kMsgReceptionComplete, "File reception complete"},
    {kMsgBytesReceived, "$S bytes received ($A ACK) ($N NAK)"},
    {kMsgBadBuffer, "Bad buffer received!"},
    {kMsgPartialFile, "Partial file: $S bytes received ($A ACK) ($N NAK)"},
    {kMsgTransmissionSuccessful, "Tranmission successful"},
    {kMsgTransmissionFailed, "Tranmission failed"},
    {kMsgNoCarrier, "We got NO CARRIER from modem."},
    {kMsgHangingUp, "Hanging up the phone."},
    {kMsgDtrHungUp, "Dropping DTR successfully hung up phone."},
    {kMsgSendingEscape, "Sending +++ to modem."},
    {kMsgModemOk, "We got an OK from modem."},
    {kMsgPhoneHungUp, "Phone is hung up."},
    {kMsgPhoneNotHungUp, "ERROR - phone is NOT hung up!"},
    {kMsgAlreadyHungUp, "Phone is already hung up."},
    {kMsgRegistrationSuccessful, "Registration successful!"},
    {kMsgErrorOpening, "Error opening $F"},
    {kMsgNoModem, "Can't find a modem!"},
    {kMsgErrorWriting, "Error writing to $F!"},
    {kMsgAborting, "Aborting registration."},
    {kMsgNotLoggedIn, "User NOT logged in!"},
    {kMsgRegistrationFailed, "Registration failed!"},
    {kMsgFileTooLarge, "Maximum file size exceeded!"},
};

// Slot of a code: 30 codes per hundred, from 100 on. Codes whose last two
// digits are 30 or more have no slot of their own (the plain formula would
// give them another code's slot), so they are out of range.
int SlotOf(int code) {
  // 127 gives slot 27, 225 gives 55 and 509 gives 129. 130 and 0 give -1, and 600 gives 150, which
  // is past the table.
  if (code < 100 || code % 100 >= 30) return -1;
  int slot = (code / 100 - 1) * 30 + code % 100;
  return slot < kStatusMessageSlots ? slot : -1;
}

const std::array<const char*, kStatusMessageSlots>& MessageTable() {
  static const std::array<const char*, kStatusMessageSlots> table = [] {
    std::array<const char*, kStatusMessageSlots> t{};
    // Every code in kMessages ends in 00-27, so each one has a slot; slots without a text stay
    // null.
    for (const Message& m : kMessages) t[static_cast<size_t>(SlotOf(m.code))] = m.text;
    return t;
  }();
  return table;
}

struct Placeholder {
  char name;
  size_t size;  // bytes, the closing NUL included
  // Large enough for the biggest size, 50.
  std::array<char, 50> value;
};

// In the order they are filled in.
constexpr std::array<Placeholder, 10> kPlaceholders{{
    {'#', 25, {}},
    {'P', 25, {}},
    {'B', 25, {}},
    {'F', 50, {}},
    {'L', 25, {}},
    {'S', 25, {}},
    {'A', 10, {'0'}},
    {'N', 10, {'0'}},
    {'I', 14, {}},
    {'W', 12, {}},
}};

struct StatusOutput {
  int16_t limit = 0;
  StatusCallbackFn callback = nullptr;
  std::unique_ptr<char[]> buffer;
  bool codeMode = false;
};

}  // namespace

// Where reports go, and the values put into their texts.
struct StatusState {
  StatusOutput output;
  std::array<Placeholder, 10> placeholders = kPlaceholders;
};

namespace {

StatusState& TheStatus() {
  return pc::Scoped<StatusState>::Current();
}

Placeholder* FindPlaceholder(char name) {
  std::array<Placeholder, 10>& placeholders = TheStatus().placeholders;
  for (Placeholder& p : placeholders) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace

void StatusOutputOpen(int16_t levelLimit, StatusCallbackFn callback) {
  StatusOutput& output = TheStatus().output;
  // If the allocation fails, text reports are dropped but code mode still works.
  output.buffer.reset(new (std::nothrow) char[kStatusMessageBuffer]);
  if (output.buffer) output.buffer[0] = '\0';
  output.callback = callback;
  // Without a callback the limit is 0, so every report of level 1 or more is dropped.
  output.limit = callback != nullptr ? levelLimit : 0;
}

void StatusOutputClose() {
  StatusOutput& output = TheStatus().output;
  output.limit = 0;
  output.callback = nullptr;
  output.buffer.reset();
}

void SetStatusCodeMode(int on) {
  StatusOutput& output = TheStatus().output;
  // Ignored while a session runs, so one session reports in a single mode.
  if (TheSessionFlags().sessionActive) return;
  output.codeMode = on != 0;
}

bool StatusCodeMode() {
  StatusOutput& output = TheStatus().output;
  return output.codeMode;
}

const char* StatusOutputText() {
  StatusOutput& output = TheStatus().output;
  if (output.codeMode || !output.buffer) return "";
  return output.buffer.get();
}

int ReportStatus(int level, int code, const char* format, ...) {
  StatusOutput& output = TheStatus().output;
  // The level filter comes first: with a limit of 2, a level 3 detail returns 1 before anything
  // else.
  if (level > output.limit) return 1;
  if (output.codeMode) {
    if (output.callback != nullptr) {
      output.callback(static_cast<int16_t>(level == kLevelTrace ? 0 : code));
    }
    return 0;
  }
  char* text = output.buffer.get();
  if (text == nullptr) return 1;
  if (level == kLevelTrace) {
    code = 0;
    va_list args;
    va_start(args, format);
    if (format != nullptr) {
      // Bounded by the 162-byte buffer; the placeholder pass below cuts the text further, to 80.
      std::vsnprintf(text, kStatusMessageBuffer, format, args);
    } else {
      text[0] = '\0';
    }
    va_end(args);
  } else {
    // A level 1-3 report that has no code, or whose code has no text, is dropped.
    if (code == 0) return 1;
    if (!LookupStatusMessage(code, text)) return 1;
  }
  // Only even codes are expanded. A trace's code is 0, so traces are expanded too and cut to 80
  // characters. Odd codes keep their looked-up text, which the lookup has already capped at 80.
  if (code % 2 == 0) ExpandPlaceholders(text);
  if (output.callback != nullptr) output.callback(static_cast<int16_t>(code));
  return 0;
}

int LookupStatusMessage(int code, char* buffer) {
  int slot = SlotOf(code);
  if (slot < 0) return 0;
  const char* text = MessageTable()[static_cast<size_t>(slot)];
  if (text == nullptr) {
    // A slot in range without a text, such as 101, is reported on stdout; out-of-range codes fail
    // silently above.
    std::printf("BAD CODE NUMBER! - code = %d\n", code);
    std::fflush(stdout);
    return 0;
  }
  std::snprintf(buffer, kStatusTextBuffer, "%s", text);
  return 1;
}

void ExpandPlaceholders(char* text) {
  std::array<Placeholder, 10>& placeholders = TheStatus().placeholders;
  // The result is built in a separate array because the source text is still being read while it
  // is written.
  std::array<char, kStatusTextBuffer> work{};
  for (const Placeholder& p : placeholders) {
    char key[3] = {'$', p.name, '\0'};
    // Only the first occurrence of each name is replaced, in table order: "COM$P at $B" with P "1"
    // and B "2400" becomes "COM1 at 2400".
    char* at = std::strstr(text, key);
    if (at == nullptr) continue;
    int prefix = static_cast<int>(at - text);
    // The size of work cuts the result to 80 characters, and the memcpy writes all 81 bytes back,
    // so text needs that room.
    std::snprintf(work.data(), work.size(), "%.*s%s%s", prefix, text, p.value.data(), at + 2);
    std::memcpy(text, work.data(), work.size());
  }
  // This also cuts a longer trace that held no placeholder.
  text[kStatusTextMax] = '\0';
}

int StatusMessageText(int code, char* buffer) {
  buffer[0] = '\0';
  int found = LookupStatusMessage(code, buffer);
  // Unlike ReportStatus, this expands placeholders for odd codes too.
  if (found) ExpandPlaceholders(buffer);
  return found;
}

int SetPlaceholder(char name, const char* value) {
  Placeholder* p = FindPlaceholder(name);
  if (p == nullptr) return -1;
  // The value is cut to the field's size minus the NUL: the 'I' field of 14 keeps 13 characters of
  // the customer code. A null value becomes empty.
  std::snprintf(p->value.data(), p->size, "%s", value != nullptr ? value : "");
  return 0;
}

const char* PlaceholderValue(char name) {
  Placeholder* p = FindPlaceholder(name);
  return p != nullptr ? p->value.data() : "";
}

}  // namespace plov

// Explicit instantiation where StatusState is complete.
template class pc::Scoped<plov::StatusState>;
