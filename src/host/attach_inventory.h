#pragma once
// The host's processor, CMOS RAM and disk services for the virtual PC.

#include <cstdint>

namespace pc {
class Pc;
}

namespace host {

// The extended-memory count the BIOS would record for this much memory:
// kilobytes above the first megabyte, at most FFFFh (the 16-bit CMOS count
// saturates at a little under 65 MB).
uint16_t ExtendedKbForMemory(uint64_t totalBytes);

// The host's total memory in bytes (0 when it can't be had).
uint64_t HostMemoryBytes();

// Installs the host's processor, a CMOS RAM holding the host's
// extended-memory count, and the disk services of drive C: on pc. The
// devices are the process's own and live as long as it; every Pc they are
// installed on shares them.
void AttachInventory(pc::Pc& pc);

}  // namespace host
