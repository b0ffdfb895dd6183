#pragma once
// Ctrl-Break and Ctrl-C have no effect while a transmission runs: both
// vectors (1Bh, 23h) get a handler that returns at once, and on the host the
// interrupt and quit signals are held off. RemoveBreakGuards puts everything
// back as InstallBreakGuards found it.

#include <cstdint>

namespace plov {

inline constexpr uint8_t kCtrlBreakVector = 0x1B;
inline constexpr uint8_t kCtrlCVector = 0x23;

void InstallBreakGuards();
void RemoveBreakGuards();
bool BreakGuardsInstalled();

}  // namespace plov
