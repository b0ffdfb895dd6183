/*
 * DialModem opens the named port, sets the modem's result codes and speaker mode, builds the dial
 * command once and repeats it until CONNECT, then reads the speed after CONNECT and moves the port
 * to it. HangUp first drops DTR and waits for a reply; when none comes it sends the escape string
 * up to kHangUpAttempts times and acts on the answer, finishing with ATH through AthSequence.
 * Every wait goes through ttrap, and DialModem passes its aborted result 124 back to the caller.
 * DialModem sets callConnected in the shared modem settings, and HangUp reads it to decide whether
 * there is anything to end.
 */
#include "modem/dial.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "modem/ttrap.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "transfer/result_codes.h"
#include "transfer/status.h"

namespace plov {

namespace {

using Nil = const char*;
// Ends every ttrap argument list; ttrap stops reading match strings at the first null.
constexpr Nil kEnd = nullptr;

// The speed at the start of the rest of a CONNECT line (after blanks), or
// -1 when no digit comes first. Absurdly long numbers stop at INT32_MAX.
int32_t ConnectSpeed(const char* rest) {
  while (*rest == ' ') ++rest;
  // Example: " 9600/ARQ" skips the blank, reads 9600 and stops at '/'; "/ARQ" gives -1.
  if (*rest < '0' || *rest > '9') return -1;
  // A 64-bit total lets the check below catch a value over INT32_MAX before the next digit could
  // overflow it.
  int64_t speed = 0;
  for (; *rest >= '0' && *rest <= '9'; ++rest) {
    speed = speed * 10 + (*rest - '0');
    if (speed > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(speed);
}

// Three tries of ATH; the attempt number when one worked, 0 when the phone
// is still off the hook (DTR then dropped for a moment).
int AthSequence(int attempt) {
  // Returns the caller's attempt number, so HangUp can report which escape try freed the line.
  for (int i = 0; i < kAthTries; ++i) {
    DelayMs(250);
    ReportStatus(kLevelTrace, kMsgNone, "Sending ATH to modem.");
    SendString("ATH\r");
    // The wait is 2 s; OK (0) or NO CARRIER (1) means the line is free, and anything else, abort
    // included, counts as a failed try.
    int r = ttrap(200, "OK", "NO CARRIER", kEnd);
    if (r == 0 || r == 1) {
      ReportStatus(kLevelStep, kMsgPhoneHungUp);
      return attempt;
    }
  }
  ReportStatus(kLevelStep, kMsgPhoneNotHungUp);
  // As a last resort DTR is dropped for 250 ms, but the result stays 0 because nothing confirms
  // the hang-up.
  CommSetDtr(0);
  DelayMs(250);
  CommSetDtr(1);
  return 0;
}

}  // namespace

int DialModem(const char* number, const char* digit, int32_t& rate, int attempts, int32_t timeout,
              int pulse) {
  auto line = std::make_unique<char[]>(kDialLineBuffer);
  auto command = std::make_unique<char[]>(kDialCommandBuffer);
  ModemSettings& modem = TheModemSettings();

  if (OpenComPort(digit, rate, modem.parity, modem.dataBits, modem.stopBits) != 0) {
    ReportStatus(kLevelDetail, kMsgCantInitializeCom);
    return 0;
  }
  DelaySeconds(1);

  // Only an abort of this wait stops the dial; an ERROR or a time-out goes on to dialling.
  std::snprintf(command.get(), kDialCommandBuffer, "ATX2M%d\r", modem.speakerMode);
  SendString(command.get());
  if (ttrap(200, "OK", "ERROR", kEnd) == kWaitAborted) return kWaitAborted;
  DelayMs(500);

  // A number too long for the command would be dialled cut short: refuse it.
  int written = std::snprintf(command.get(), kDialCommandBuffer, "%s%s\r", pulse ? "ATDP" : "ATDT",
                              number != nullptr ? number : "");
  // The whole command must fit in 255 characters, so the number may be at most 250.
  if (written < 0 || written >= kDialCommandBuffer) {
    ReportStatus(kLevelTrace, kMsgNone, "Dial string too long.");
    return 0;
  }

  // When attempts is 0 or less, nothing is dialled and the result is 0.
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    ReportStatus(kLevelMain, kMsgDialing);
    SendString(command.get());
    int r = ttrap(timeout, "CONNECT", "NO CARRIER", "BUSY", "NO DIAL TONE", kEnd);
    if (r == kWaitAborted) return kWaitAborted;
    if (r == 0) {
      modem.callConnected = 1;
      // At most 25 characters of the rest of the CONNECT line are kept; the line is cleared first
      // so ConnectSpeed sees an empty string when ReadUntil stores nothing.
      int16_t length = 25;
      line[0] = '\0';
      ReadUntil(line.get(), length, '\n', 100, 0);
      int32_t speed = ConnectSpeed(line.get());
      // Only a different speed moves the port. Example: CONNECT 2400 while rate is 9600 sets rate
      // to 2400 and puts "2400" in the 'B' placeholder; a failed SetComRate is only reported.
      if (speed >= 0 && speed != rate) {
        rate = speed;
        char text[16];
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(speed));
        SetPlaceholder('B', text);
        ReportStatus(kLevelDetail, kMsgSwitchingRate);
        if (SetComRate(speed) != 0) ReportStatus(kLevelTrace, kMsgNone, "Can't change baud rate!");
      }
      return attempt;
    }
    ReportStatus(kLevelStep, kMsgDialFailed);
    // A carriage return and a short wait for NO CARRIER settle the modem before the next dial.
    SendString("\r");
    ttrap(100, "NO CARRIER", kEnd);
    DelaySeconds(1);
  }
  return 0;
}

int HangUp(const char* escape) {
  if (escape == nullptr) escape = "";
  // No call recorded means the line is taken as already free, and it is left untouched.
  if (!TheModemSettings().callConnected) {
    ReportStatus(kLevelStep, kMsgAlreadyHungUp);
    return 1;
  }
  // DTR is raised again on both paths so the modem can take commands afterwards.
  CommSetDtr(0);
  int r = ttrap(200, "OK", "NO CARRIER", kEnd);
  if (r == 0 || r == 1) {
    ReportStatus(kLevelStep, kMsgDtrHungUp);
    CommSetDtr(1);
    return 1;
  }
  CommSetDtr(1);

  for (int attempt = 1; attempt <= kHangUpAttempts; ++attempt) {
    // One second of silence on each side of the escape string is kept before the modem's reply is
    // awaited.
    DelaySeconds(1);
    ReportStatus(kLevelDetail, kMsgSendingEscape);
    SendString(escape);
    DelaySeconds(1);
    // The escape string is itself a match, so an echo of it is handled like OK (case 2).
    r = ttrap(300, "NO CARRIER", "OK", escape, kEnd);
    switch (r) {
      case 0:
        ReportStatus(kLevelDetail, kMsgNoCarrier);
        return attempt;
      case 1:
        ReportStatus(kLevelDetail, kMsgModemOk);
        return AthSequence(attempt);
      case 2:
        ReportStatus(kLevelTrace, kMsgNone, "We got %s from the modem.", escape);
        return AthSequence(attempt);
      case kWaitTimedOut: {
        ReportStatus(kLevelTrace, kMsgNone, "Timeout waiting for NO CARRIER.");
        SendString("\r");
        DelayMs(250);
        ReportStatus(kLevelTrace, kMsgNone, "Sending ATH to modem, 2 sec ttrap() follows.");
        // Turns result codes and echo on and hangs up in a single command.
        SendString("ATQ0E1H\r");
        int r2 = ttrap(200, "OK", "NO CARRIER", kEnd);
        if (r2 == 0 || r2 == 1) {
          ReportStatus(kLevelStep, kMsgPhoneHungUp);
          return attempt;
        }
        break;
      }
      // An escape string longer than 14 characters ends up here on every attempt.
      case kWaitBadArguments:
        ReportStatus(kLevelTrace, kMsgNone, "ttrap() error.");
        break;
      default:
        ReportStatus(kLevelTrace, kMsgNone, "DEFAULT TTRAP");
        break;
    }
  }
  // When every attempt has failed, DTR is pulsed and 0 is returned.
  CommSetDtr(0);
  DelayMs(250);
  CommSetDtr(1);
  ReportStatus(kLevelStep, kMsgPhoneNotHungUp);
  return 0;
}

}  // namespace plov
