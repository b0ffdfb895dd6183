#pragma once
// Finding a modem: COM1-COM4 from a first port on, each probed with
// "ATE1V1Q0" at falling line rates until a modem answers "OK". Ports whose
// IRQ the mouse uses are left out unless asked otherwise.

#include <cstdint>

namespace plov {

inline constexpr int kSearchFirstPortOnly = 1;
inline constexpr int kSearchMouseIrqPorts = 2;
inline constexpr int32_t kProbeTimeout = 100;  // hundredths per try
inline constexpr int kProbeTries = 2;
inline constexpr const char* kProbeCommand = "ATE1V1Q0\r";

// The port (1-4) where a modem answered, rate then holding the rate of the
// answer; 0 when none did or the user aborted.
int ModemSearch(int firstPort, int32_t& rate, int optionBits);
// 1 when a modem answered (rate set), 0 when none did, 124 when aborted.
int ProbePort(int port, int32_t& rate, int32_t timeout);
int32_t SearchStartRate(int32_t rate);
int MouseDriverPresent();
int MouseIrq();

}  // namespace plov
