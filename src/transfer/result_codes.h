#pragma once
// The results an engine operation hands back to the program: 0 for success,
// 101-115 for failures. One numbering for the transfer session, the settings
// file and the printer output.

#include <cstdint>

namespace plov {

using ResultCode = int16_t;

enum : ResultCode {
  kResultOk = 0,
  kResultFileNotFound = 101,
  kResultSessionRunning = 102,
  kResultNoParallelPort = 103,
  kResultNoModem = 104,
  kResultNoMemory = 105,
  kResultDialFailed = 106,
  kResultLoginNotVerified = 107,
  kResultBlockNotAcknowledged = 108,
  kResultNotHungUp = 109,
  kResultAborted = 110,
  kResultValueTooLong = 111,
  kResultNoPrinter = 112,
  kResultPaperOut = 113,
  kResultPrinterIoError = 114,
  kResultPrinterTimeout = 115,
};

// What the response waits answer; these never leave the modem layers.
inline constexpr int kWaitBadArguments = -1;
inline constexpr int kWaitAborted = 124;
inline constexpr int kWaitTimedOut = 126;

}  // namespace plov
