#pragma once
// COM1-COM4 by number over the UART driver (the ports of pc::comPortTable),
// line rates turned into divisors, and the fixed 8N1 line format the modem uses.

#include <array>
#include <cstdint>

#include "pc/com_ports.h"

namespace plov {

// The line format and modem habits the search and the dial use.
struct ModemSettings {
  char parity = 'N';
  int dataBits = 8;
  int stopBits = 1;
  int callConnected = 0;  // set by the first CONNECT of the run
  int speakerMode = 1;
  std::array<int32_t, 6> searchRates{38400, 19200, 9600, 2400, 1200, 0};
};

ModemSettings& TheModemSettings();

// The UART divisor for a line rate or a reported connect speed.
uint16_t RateDivisor(int32_t rate);
// Line control codes for a format: data bits 5-8, parity letter, stop bits.
uint8_t DataBitsCode(int dataBits);
uint8_t ParityCode(char parity);
uint8_t StopBitsCode(int stopBits);

int OpenComPort(const char* digit, int32_t rate, char parity, int dataBits, int stopBits);
int SetComLine(int32_t rate, char parity, int dataBits, int stopBits);
int SetComRate(int32_t rate);

}  // namespace plov
