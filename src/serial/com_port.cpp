/*
 * Opens one of four COM ports by its digit and turns a rate, a parity letter, data bits and stop
 * bits into the UART driver's divisor and line-control codes. OpenComPort takes the port's base
 * address and IRQ from pc::comPortTable and opens the port through CommOpen. Only when that
 * succeeds does it apply the line format through SetComLine. SetComRate changes the divisor alone
 * and leaves the format as it is.
 */
#include "serial/com_port.h"

#include "pc/scoped_impl.h"
#include "serial/comm.h"

namespace plov {

ModemSettings& TheModemSettings() {
  return pc::Scoped<ModemSettings>::Current();
}

uint16_t RateDivisor(int32_t rate) {
  // Any rate not listed here, 38400 among them, gets 48. For example, 9600 gives 12 and 24000
  // gives 3.
  switch (rate) {
    case 1200:
      return 96;
    case 9600:
      return 12;
    case 14400:
    case 16800:
    case 19200:
      return 6;
    case 23000:
    case 24000:
    case 28800:
      return 3;
    default:
      return 48;
  }
}

uint8_t DataBitsCode(int dataBits) {
  switch (dataBits) {
    case 5:
      return 0;
    case 6:
      return 1;
    case 7:
      return 2;
    default:
      return 3;
  }
}

uint8_t ParityCode(char parity) {
  switch (parity) {
    case 'O':
    case 'o':
      return 0x08;
    case 'E':
    case 'e':
      return 0x18;
    default:
      return 0;
  }
}

uint8_t StopBitsCode(int stopBits) {
  return stopBits == 2 ? 0x04 : 0;
}

int OpenComPort(const char* digit, int32_t rate, char parity, int dataBits, int stopBits) {
  // Only '1' to '4' are accepted, and '3' picks table entry 2. A null or other digit gives -1
  // without touching the driver.
  if (digit == nullptr || digit[0] < '1' || digit[0] > '4') return -1;
  const pc::ComPortEntry& port = pc::comPortTable[static_cast<size_t>(digit[0] - '1')];
  int result = CommOpen(port.basePort, port.irq);
  if (result == 0) SetComLine(rate, parity, dataBits, stopBits);
  return result;
}

int SetComLine(int32_t rate, char parity, int dataBits, int stopBits) {
  CommSetLine(RateDivisor(rate), ParityCode(parity), DataBitsCode(dataBits),
              StopBitsCode(stopBits));
  return 0;
}

int SetComRate(int32_t rate) {
  CommSetRate(RateDivisor(rate));
  return 0;
}

}  // namespace plov

template class pc::Scoped<plov::ModemSettings>;
