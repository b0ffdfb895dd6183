/*
 * Runs one registration from the entry checks to the hang-up. RegisterByModem claims the session
 * flag, allocates the key, port and login buffers and clamps its arguments. It then goes through
 * modem search, dial, login, block transfer and hang-up, checking abortRequested after each of
 * those steps before it looks at that step's result. Once the buffers exist, every exit passes
 * through SessionCleanup, which frees them and clears the flags. The buffers and the customer code
 * sit in the SessionState from pc::Scoped, where LogIn and the transfer read them.
 */
#include "transfer/session.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "codec/block_codec.h"
#include "codec/login_line.h"
#include "modem/dial.h"
#include "modem/search.h"
#include "modem/ttrap.h"
#include "pc/scoped_impl.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "transfer/block_sender.h"
#include "transfer/break_guards.h"
#include "transfer/login_exchange.h"
#include "transfer/session_flags.h"

namespace plov {

namespace {

constexpr const char* kEscapeSequence = "+++";
constexpr int32_t kValidRates[] = {1200, 2400, 4800, 9600, 19200, 38400};

// Allocated at entry, released by SessionCleanup.
struct KeyBuffer {
  char text[kKeyBufferSize];
};
struct PortText {
  char text[kPortTextSize];
};
struct LoginBuffer {
  char text[kLoginLineSize];
};
// Each buffer is its own allocation, and assigning an empty SessionBuffers frees all three.
struct SessionBuffers {
  std::unique_ptr<KeyBuffer> key;
  std::unique_ptr<PortText> portText;
  std::unique_ptr<LoginBuffer> loginString;
};
}  // namespace

// The buffers of the session running and the customer code it logs in with.
struct SessionState {
  SessionBuffers buffers;
  char customerCode[kCustomerCodeSize] = {};
};

namespace {

SessionState& TheSession() {
  return pc::Scoped<SessionState>::Current();
}

bool FileExists(const char* path) {
  std::error_code ec;
  // The error_code overload reports a failed check as false instead of throwing; a null path is
  // false before any check is made.
  return path != nullptr && std::filesystem::exists(path, ec);
}

// The "unsupported" message of a protocol number other than PLOV's, or
// kMsgNone.
StatusMessage UnsupportedMessage(int16_t protocolType) {
  // Any number other than 2 only gets a message, and the transfer still uses the PLOV protocol. 11
  // gives the ZMODEM message, 7 the generic one.
  switch (protocolType) {
    case kPlovProtocol:
      return kMsgNone;
    case 10:
      return kMsgAsciiUnsupported;
    case 11:
      return kMsgZmodemUnsupported;
    case 12:
      return kMsgExt1Unsupported;
    case 13:
      return kMsgExt2Unsupported;
    default:
      return kMsgProtocolUnsupported;
  }
}

// After an abort: the waits must work again for the hang-up.
ResultCode Aborted(bool hangUp) {
  ReportStatus(kLevelMain, kMsgAborting);
  TheSessionFlags().abortPending = false;
  if (hangUp) {
    HangUp(kEscapeSequence);
    CommClose();
  }
  return SessionCleanup(kResultAborted);
}

ResultCode HangUpAndFail(ResultCode code) {
  HangUp(kEscapeSequence);
  CommClose();
  return SessionCleanup(code);
}

}  // namespace

int16_t CheckStatusLevel(int16_t level) {
  // Clamps into 0..4: 7 becomes 4, and -2 becomes 0.
  if (level > kLevelTrace) return kLevelTrace;
  if (level < 0) return 0;
  return level;
}

int16_t CheckFirstPort(int16_t port) {
  // Only COM1-COM4 are accepted; 0 or 5 falls back to 1.
  return port >= 1 && port <= 4 ? port : 1;
}

int32_t CheckBaudRate(int32_t rate) {
  // Exact match only: 14400 is not listed, so it gives 2400.
  for (int32_t valid : kValidRates) {
    if (rate == valid) return rate;
  }
  // 0 included: a zero rate would leave the blocks without a time-out.
  return 2400;
}

int16_t CheckProtocolType(int16_t type) {
  // Values 2-13 pass, including the ones only reported as unsupported; anything else becomes 2.
  return type >= 2 && type <= 13 ? type : kPlovProtocol;
}

int16_t CheckBlockSize(int16_t size) {
  // Clamps into 128..2048: 64 becomes 128, and 4096 becomes 2048.
  if (size < 128) return 128;
  if (size > 2048) return 2048;
  return size;
}

const char* CustomerCode() {
  return TheSession().customerCode;
}

void BuildCustomerCode(const char* logonId) {
  char(&customerCode)[kCustomerCodeSize] = TheSession().customerCode;
  std::snprintf(customerCode, sizeof customerCode, "%s", kCustomerPrefix);
  // Logged before the identifier is appended, so the trace shows only the prefix.
  ReportStatus(kLevelTrace, kMsgNone, "Customer code = %s", customerCode);
  const char* id = logonId != nullptr && logonId[0] != '\0' ? logonId : kNoLogonId;
  size_t prefix = std::strlen(customerCode);
  // snprintf stops at the array size, so at most 99 characters are kept.
  std::snprintf(customerCode + prefix, sizeof customerCode - prefix, "%s", id);
  // The blank search starts after the prefix. "AB12 X" gives "058AB12", and an empty or null
  // identifier gives "058NO_ID".
  char* blank = std::strchr(customerCode + prefix, ' ');
  if (blank != nullptr) *blank = '\0';
}

ResultCode SessionCleanup(ResultCode code) {
  TheSession().buffers = SessionBuffers{};
  ReleaseMatchSlots();
  TimersReset();
  StatusOutputClose();
  RemoveBreakGuards();
  // Clearing sessionActive lets SetStatusCodeMode and a new RegisterByModem work again. Both abort
  // flags are reset so the next session does not start aborted.
  TheSessionFlags().sessionActive = false;
  TheSessionFlags().abortRequested = false;
  TheSessionFlags().abortPending = false;
  return code;
}

namespace {

// The session's three buffers, all or none.
bool AllocateSessionBuffers() {
  SessionBuffers& buffers = TheSession().buffers;
  buffers.key.reset(new (std::nothrow) KeyBuffer{});
  buffers.portText.reset(new (std::nothrow) PortText{});
  buffers.loginString.reset(new (std::nothrow) LoginBuffer{});
  // Callers dereference all three pointers without checks, so a partial allocation is undone here.
  if (buffers.key && buffers.portText && buffers.loginString) return true;
  buffers = SessionBuffers{};
  return false;
}

// The status texts' placeholders at the start of a call.
void SetCallPlaceholders(const char* number, int32_t rate, const char* dataFilePath) {
  char rateText[12];
  std::snprintf(rateText, sizeof rateText, "%ld", static_cast<long>(rate));
  SetPlaceholder('#', number);
  SetPlaceholder('B', rateText);
  SetPlaceholder('F', dataFilePath);
  // L, S and W are emptied and the counters A and N reset to "0", so values from an earlier call
  // do not show.
  SetPlaceholder('L', "");
  SetPlaceholder('S', "");
  SetPlaceholder('A', "0");
  SetPlaceholder('N', "0");
  SetPlaceholder('I', CustomerCode());
  SetPlaceholder('W', "");
}

// Logs in with the customer code: 1 when the receiving system verified the
// login, 0 otherwise (a logon identifier too long for the login line can't
// be verified).
int LogIn(int16_t protocolType, int16_t blockSize, int32_t currentRate, int32_t requestedRate) {
  SessionBuffers& buffers = TheSession().buffers;
  char(&loginString)[kLoginLineSize] = buffers.loginString->text;
  if (FormatLoginString(CustomerCode(), protocolType, blockSize, kLoginVersion, loginString) < 0) {
    ReportStatus(kLevelTrace, kMsgNone, "login string too long");
    return 0;
  }
  return LoginExchange(loginString, buffers.key->text, kLoginAttempts, currentRate, requestedRate);
}

}  // namespace

ResultCode RegisterByModem(StatusCallbackFn callback, int16_t maxStatusLevel,
                           const char* dataFilePath, const char* number, const char* logonId,
                           int16_t dialAttempts, int16_t connectTimeout, int16_t firstPort,
                           int32_t baudRate, int16_t protocolType, int16_t blockSize,
                           int16_t optionBits) {
  // A second call while one runs is refused without touching the running session's state.
  if (TheSessionFlags().sessionActive) return kResultSessionRunning;
  TheSessionFlags().sessionActive = true;
  if (!AllocateSessionBuffers()) {
    // Cleared by hand, because the status output and break guards are not set up yet.
    TheSessionFlags().sessionActive = false;
    return kResultNoMemory;
  }
  char* portText = TheSession().buffers.portText->text;

  maxStatusLevel = CheckStatusLevel(maxStatusLevel);
  firstPort = CheckFirstPort(firstPort);
  const int32_t requestedRate = CheckBaudRate(baudRate);
  protocolType = CheckProtocolType(protocolType);
  blockSize = CheckBlockSize(blockSize);
  portText[0] = static_cast<char>('0' + firstPort);
  portText[1] = '\0';
  int32_t currentRate = requestedRate;

  // Checked before the status output opens, so a missing file produces no report.
  if (!FileExists(dataFilePath)) return SessionCleanup(kResultFileNotFound);

  StatusOutputOpen(maxStatusLevel, callback);
  BuildCustomerCode(logonId);
  SetCallPlaceholders(number, requestedRate, dataFilePath);
  InstallBreakGuards();

  int port = ModemSearch(firstPort, currentRate, optionBits);
  // No call has been placed yet, so the abort skips the hang-up.
  if (TheSessionFlags().abortRequested) return Aborted(false);
  if (port == 0) {
    ReportStatus(kLevelMain, kMsgNoModem);
    CommClose();
    return SessionCleanup(kResultNoModem);
  }
  portText[0] = static_cast<char>('0' + port);
  ReportStatus(kLevelStep, kMsgFoundModem);

  // connectTimeout is multiplied in 32 bits: 60 gives 6000, and 400 gives 40000, which is beyond
  // int16. Only the pulse bit of optionBits reaches the dialler.
  int dialled = DialModem(number, portText, currentRate, dialAttempts,
                          int32_t{connectTimeout} * 100, optionBits & kOptionPulseDial);
  if (TheSessionFlags().abortRequested) return Aborted(true);
  if (dialled == 0) return HangUpAndFail(kResultDialFailed);

  ReportStatus(kLevelMain, kMsgLoggingIn);
  int loggedIn = LogIn(protocolType, blockSize, currentRate, requestedRate);
  if (TheSessionFlags().abortRequested) return Aborted(true);
  if (loggedIn == 0) {
    ReportStatus(kLevelStep, kMsgNoLoginVerification);
    return HangUpAndFail(kResultLoginNotVerified);
  }

  ReportStatus(kLevelMain, kMsgTransmitting);
  if (StatusMessage message = UnsupportedMessage(protocolType); message != kMsgNone) {
    ReportStatus(kLevelDetail, message);
  }
  ReportStatus(kLevelStep, kMsgPlovProtocol);
  // The key is the CRC text that LogIn left in the key buffer; the time-out is computed from the
  // rate and the block size.
  int16_t sent = SendCardFile(dataFilePath, TheSession().buffers.key->text, kBlockTries,
                              kEncodingPacked, blockSize, BlockTimeout(currentRate, blockSize));
  if (TheSessionFlags().abortRequested) return Aborted(true);
  if (sent != kResultOk) {
    ReportStatus(kLevelStep, kMsgTransmissionFailed);
    ReportStatus(kLevelMain, kMsgHangingUp);
    HangUp(kEscapeSequence);
    CommClose();
    ReportStatus(kLevelMain, kMsgRegistrationFailed);
    // The block sender's own result code becomes the session's result.
    return SessionCleanup(sent);
  }

  ReportStatus(kLevelMain, kMsgHangingUp);
  int hungUp = HangUp(kEscapeSequence);
  CommClose();
  // A completed transfer still fails with kResultNotHungUp when the hang-up is not confirmed.
  if (hungUp == 0) return SessionCleanup(kResultNotHungUp);
  ReportStatus(kLevelMain, kMsgRegistrationSuccessful);
  return SessionCleanup(kResultOk);
}

}  // namespace plov

// Explicit instantiation in this file, where SessionState is complete; the header only declares
// it.
template class pc::Scoped<plov::SessionState>;
