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
  return path != nullptr && std::filesystem::exists(path, ec);
}

// The "unsupported" message of a protocol number other than PLOV's, or 0.
int UnsupportedMessage(int16_t protocolType) {
  switch (protocolType) {
    case kPlovProtocol:
      return 0;
    case 10:
      return 203;
    case 11:
      return 205;
    case 12:
      return 207;
    case 13:
      return 209;
    default:
      return 211;
  }
}

// After an abort: the waits must work again for the hang-up.
ResultCode Aborted(bool hangUp) {
  ReportStatus(kLevelMain, 503);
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
  if (level > kLevelTrace) return kLevelTrace;
  if (level < 0) return 0;
  return level;
}

int16_t CheckFirstPort(int16_t port) {
  return port >= 1 && port <= 4 ? port : 1;
}

int32_t CheckBaudRate(int32_t rate) {
  for (int32_t valid : kValidRates) {
    if (rate == valid) return rate;
  }
  // 0 included: a zero rate would leave the blocks without a time-out.
  return 2400;
}

int16_t CheckProtocolType(int16_t type) {
  return type >= 2 && type <= 13 ? type : kPlovProtocol;
}

int16_t CheckBlockSize(int16_t size) {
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
  ReportStatus(kLevelTrace, 0, "Customer code = %s", customerCode);
  const char* id = logonId != nullptr && logonId[0] != '\0' ? logonId : kNoLogonId;
  size_t prefix = std::strlen(customerCode);
  std::snprintf(customerCode + prefix, sizeof customerCode - prefix, "%s", id);
  char* blank = std::strchr(customerCode + prefix, ' ');
  if (blank != nullptr) *blank = '\0';
}

ResultCode SessionCleanup(ResultCode code) {
  TheSession().buffers = SessionBuffers{};
  ReleaseMatchSlots();
  TimersReset();
  StatusOutputClose();
  RemoveBreakGuards();
  TheSessionFlags().sessionActive = false;
  TheSessionFlags().abortRequested = false;
  TheSessionFlags().abortPending = false;
  return code;
}

ResultCode RegisterByModem(StatusCallbackFn callback, int16_t maxStatusLevel,
                           const char* dataFilePath, const char* number, const char* logonId,
                           int16_t dialAttempts, int16_t connectTimeout, int16_t firstPort,
                           int32_t baudRate, int16_t protocolType, int16_t blockSize,
                           int16_t optionBits) {
  if (TheSessionFlags().sessionActive) return kResultSessionRunning;
  TheSessionFlags().sessionActive = true;

  SessionBuffers& buffers = TheSession().buffers;
  buffers.key.reset(new (std::nothrow) KeyBuffer{});
  buffers.portText.reset(new (std::nothrow) PortText{});
  buffers.loginString.reset(new (std::nothrow) LoginBuffer{});
  if (!buffers.key || !buffers.portText || !buffers.loginString) {
    buffers = SessionBuffers{};
    TheSessionFlags().sessionActive = false;
    return kResultNoMemory;
  }
  char* key = buffers.key->text;
  char* portText = buffers.portText->text;
  char(&loginString)[kLoginLineSize] = buffers.loginString->text;

  maxStatusLevel = CheckStatusLevel(maxStatusLevel);
  firstPort = CheckFirstPort(firstPort);
  const int32_t requestedRate = CheckBaudRate(baudRate);
  protocolType = CheckProtocolType(protocolType);
  blockSize = CheckBlockSize(blockSize);
  portText[0] = static_cast<char>('0' + firstPort);
  portText[1] = '\0';
  int32_t currentRate = requestedRate;

  if (!FileExists(dataFilePath)) return SessionCleanup(kResultFileNotFound);

  StatusOutputOpen(maxStatusLevel, callback);
  BuildCustomerCode(logonId);

  char rateText[12];
  std::snprintf(rateText, sizeof rateText, "%ld", static_cast<long>(requestedRate));
  SetPlaceholder('#', number);
  SetPlaceholder('B', rateText);
  SetPlaceholder('F', dataFilePath);
  SetPlaceholder('L', "");
  SetPlaceholder('S', "");
  SetPlaceholder('A', "0");
  SetPlaceholder('N', "0");
  SetPlaceholder('I', CustomerCode());
  SetPlaceholder('W', "");

  InstallBreakGuards();

  int port = ModemSearch(firstPort, currentRate, optionBits);
  if (TheSessionFlags().abortRequested) return Aborted(false);
  if (port == 0) {
    ReportStatus(kLevelMain, 501);
    CommClose();
    return SessionCleanup(kResultNoModem);
  }
  portText[0] = static_cast<char>('0' + port);
  ReportStatus(kLevelStep, 108);

  int t = DialModem(number, portText, currentRate, dialAttempts, int32_t{connectTimeout} * 100,
                    optionBits & kOptionPulseDial);
  if (TheSessionFlags().abortRequested) return Aborted(true);
  if (t == 0) return HangUpAndFail(kResultDialFailed);

  ReportStatus(kLevelMain, 121);
  // A logon identifier too long for the login line can't be verified.
  int u = 0;
  if (FormatLoginString(CustomerCode(), protocolType, blockSize, kLoginVersion, loginString) < 0) {
    ReportStatus(kLevelTrace, 0, "login string too long");
  } else {
    u = LoginExchange(loginString, key, kLoginAttempts, currentRate, requestedRate);
  }
  if (TheSessionFlags().abortRequested) return Aborted(true);
  if (u == 0) {
    ReportStatus(kLevelStep, 123);
    return HangUpAndFail(kResultLoginNotVerified);
  }

  ReportStatus(kLevelMain, 201);
  if (int message = UnsupportedMessage(protocolType); message != 0) {
    ReportStatus(kLevelDetail, message);
  }
  ReportStatus(kLevelStep, 213);
  int16_t v = SendCardFile(dataFilePath, key, kBlockTries, kEncodingPacked, blockSize,
                           BlockTimeout(currentRate, blockSize));
  if (TheSessionFlags().abortRequested) return Aborted(true);
  if (v != kResultOk) {
    ReportStatus(kLevelStep, 227);
    ReportStatus(kLevelMain, 303);
    HangUp(kEscapeSequence);
    CommClose();
    ReportStatus(kLevelMain, 507);
    return SessionCleanup(v);
  }

  ReportStatus(kLevelMain, 303);
  int hungUp = HangUp(kEscapeSequence);
  CommClose();
  if (hungUp == 0) return SessionCleanup(kResultNotHungUp);
  ReportStatus(kLevelMain, 401);
  return SessionCleanup(kResultOk);
}

}  // namespace plov

template class pc::Scoped<plov::SessionState>;
