/*
 * ModemSearch walks the COM ports from firstPort up to 4, or only firstPort, skipping any port
 * whose table IRQ equals the mouse's, and hands each one to ProbePort. ProbePort opens the port at
 * the searchRates entry that SearchStartRate picks and steps through the remaining entries,
 * sending the probe command at each until OK comes back. The 'P' and 'B' placeholders carry the
 * port digit and the rate for status messages. The search ends at the first port that answers or
 * on an abort.
 */
#include "modem/search.h"

#include <cstdio>

#include "modem/ttrap.h"
#include "pc/com_ports.h"
#include "pc/mouse.h"
#include "pc/pc.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "transfer/result_codes.h"
#include "transfer/status.h"

namespace plov {

namespace {

// GetInfo type 4 marks a PS/2 mouse, whose IRQ is taken to be 12 whatever irq says.
constexpr uint8_t kPs2Mouse = 4;

void SetRatePlaceholder(int32_t rate) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(rate));
  SetPlaceholder('B', text);
}

}  // namespace

int MouseDriverPresent() {
  const pc::MouseDriver* mouse = pc::ThePc().mouse;
  return mouse != nullptr && mouse->Present() ? 1 : 0;
}

int MouseIrq() {
  const pc::MouseDriver* mouse = pc::ThePc().mouse;
  if (mouse == nullptr) return 0;
  uint8_t type = 0;
  uint8_t irq = 0;
  mouse->GetInfo(type, irq);
  return type == kPs2Mouse ? 12 : irq;
}

// Maps the current rate to a starting entry: 16800 gives 19200, 28800 gives 38400, and any
// unlisted rate such as 57600 gives 2400.
int32_t SearchStartRate(int32_t rate) {
  switch (rate) {
    case 1200:
      return 1200;
    case 4800:
      return 4800;
    case 9600:
      return 9600;
    case 14400:
    case 16800:
    case 19200:
      return 19200;
    case 23000:
    case 24000:
    case 28800:
      return 38400;
    default:
      return 2400;
  }
}

int ModemSearch(int firstPort, int32_t& rate, int optionBits) {
  int mouseIrq = 0;
  if (MouseDriverPresent()) {
    mouseIrq = MouseIrq() & 0xFF;
    ReportStatus(kLevelTrace, kMsgNone, "Mouse detected on IRQ%d", mouseIrq);
  } else {
    ReportStatus(kLevelTrace, kMsgNone, "No mouse detected.");
  }
  int lastPort = (optionBits & kSearchFirstPortOnly) ? firstPort : 4;
  for (int port = firstPort; port <= lastPort; ++port) {
    char digit[2] = {static_cast<char>('0' + port), '\0'};
    SetPlaceholder('P', digit);
    // A port is skipped only when the option bit is clear, the port is 1-4 (a valid table index)
    // and a mouse IRQ is known; a mouse on IRQ4 skips COM1 and COM3.
    if (!(optionBits & kSearchMouseIrqPorts) && port >= 1 && port <= 4 && mouseIrq != 0 &&
        pc::comPortTable[static_cast<size_t>(port - 1)].irq == mouseIrq) {
      ReportStatus(kLevelTrace, kMsgNone, "Skipping port to avoid IRQ conflict.");
      continue;
    }
    int r = ProbePort(port, rate, kProbeTimeout);
    ReportStatus(kLevelTrace, kMsgNone, "Finished search on COM%d", port);
    if (r == 1) return port;
    // An abort returns 0 just as "no modem" does; a port that fails to open lets the search
    // continue.
    if (r == kWaitAborted) return 0;
  }
  return 0;
}

int ProbePort(int port, int32_t& rate, int32_t timeout) {
  const ModemSettings& modem = TheModemSettings();
  int32_t start = SearchStartRate(rate);
  size_t entry = 0;
  while (modem.searchRates[entry] != 0 && modem.searchRates[entry] != start) ++entry;

  char digit[2] = {static_cast<char>('0' + port), '\0'};
  if (OpenComPort(digit, modem.searchRates[entry], modem.parity, modem.dataBits, modem.stopBits) !=
      0) {
    ReportStatus(kLevelDetail, kMsgCantInitializeCom);
    return 0;
  }
  // A zero timeout is replaced by the default so that no probe waits forever.
  if (timeout == 0) timeout = kProbeTimeout;
  int found = 0;
  for (; modem.searchRates[entry] > 0; ++entry) {
    int32_t entryRate = modem.searchRates[entry];
    SetRatePlaceholder(entryRate);
    ReportStatus(kLevelStep, kMsgLookingForModem);
    // Each rate resets the line before the probe is sent up to kProbeTries times.
    if (SetComLine(entryRate, modem.parity, modem.dataBits, modem.stopBits) != 0) {
      ReportStatus(kLevelDetail, kMsgCantResetCom);
      break;
    }
    int a = SendAndAwait(kProbeCommand, "OK", timeout, kProbeTries);
    if (a == 1) {
      SetRatePlaceholder(entryRate);
      rate = entryRate;
      found = 1;
      break;
    }
    if (a == kWaitAborted) {
      CommClose();
      return kWaitAborted;
    }
  }
  // The port is closed on success too; the rate found goes back through rate.
  CommClose();
  return found;
}

}  // namespace plov
