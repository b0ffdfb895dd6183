#pragma once
// Ctrl-Break and Ctrl-C have no effect while a transmission runs: both
// vectors (1Bh, 23h) get a handler that returns at once, so a break the host
// raises for the terminal's interrupt or quit key is dropped.
// RemoveBreakGuards puts the vectors back as InstallBreakGuards found them.

namespace plov {

void InstallBreakGuards();
void RemoveBreakGuards();
bool BreakGuardsInstalled();

}  // namespace plov
