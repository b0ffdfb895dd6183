/*
 * Builds the login line and its CRC key once, then resends the line on each pass and sorts the
 * receiver's answer from ttrap. Replies 0, 1 and 2 are the positions of the patterns passed in.
 * Only time-outs use up attempts, and a changed line rate goes back to the requested rate at most
 * once.
 */
#include "transfer/login_exchange.h"

#include <cstring>

#include "codec/login_line.h"
#include "modem/ttrap.h"
#include "serial/com_port.h"
#include "transfer/result_codes.h"
#include "transfer/status.h"

namespace plov {

namespace {
// Ends ttrap's list of patterns.
constexpr const char* kEnd = nullptr;
// The NAK byte as a one-character pattern for ttrap.
constexpr const char kNakText[] = {static_cast<char>(kNak), '\0'};
}  // namespace

int LoginExchange(const char* loginString, char* key, int attempts, int32_t currentRate,
                  int32_t requestedRate) {
  char line[kLoginLineSize];
  char hex[kKeyBufferSize];
  if (BuildLoginLine(loginString != nullptr ? loginString : "", line, hex) < 0) {
    ReportStatus(kLevelTrace, kMsgNone, "login string too long");
    key[0] = '\0';
    return 0;
  }
  // Copies the CRC text, with its NUL, into the caller's key buffer.
  std::memcpy(key, hex, std::strlen(hex) + 1);

  int passes = 0;
  int naks = 0;
  while (attempts > 0) {
    if (currentRate != requestedRate) {
      // A CONNECT speed that the line does not really run at shows as
      // silence: after a few passes go back to the rate the modem answered.
      int before = passes++;
      // With 20 attempts and only time-outs, attempts falls to 15 after five passes, so the reset
      // comes on the sixth pass. A NAK leaves attempts unchanged, so with attempts still at 20 it
      // can bring the reset forward to the second pass.
      if (before != 0 && attempts % 5 == 0) {
        SetComRate(requestedRate);
        ReportStatus(kLevelTrace, kMsgNone, "%d login errors - Resetting baud rate to %ld baud.",
                     passes, static_cast<long>(requestedRate));
        currentRate = requestedRate;
      }
    }
    SendString(line);
    ReportStatus(kLevelDetail, kMsgWaitingForLoginVerification);
    int r = ttrap(kLoginReplyTimeout, kLoginOk.data(), kNakText, "NO CARRIER", kEnd);
    switch (r) {
      case 0:
        ReportStatus(kLevelStep, kMsgLoginVerified);
        return 1;
      case 1:
        // A NAK is not a failure: the pass is repeated without using up an attempt, and the fourth
        // NAK is taken as verification.
        if (++naks == kLoginNaksAccepted) {
          ReportStatus(kLevelStep, kMsgLoginVerified);
          return 1;
        }
        break;
      case 2:
        ReportStatus(kLevelStep, kMsgNoCarrier);
        return 0;
      case kWaitAborted:
        return 0;
      case kWaitTimedOut:
        ReportStatus(kLevelTrace, kMsgNone, "we timed out!");
        --attempts;
        break;
      default:  // -1 and 123
        ReportStatus(kLevelTrace, kMsgNone, "a ttrap error occurred!");
        return 0;
    }
  }
  return 0;
}

}  // namespace plov
