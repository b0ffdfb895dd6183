#pragma once
// Where this PC's serial ports sit: COM1-COM4 by base port and IRQ line.

#include <array>
#include <cstdint>

namespace pc {

struct ComPortEntry {
  uint16_t basePort;
  uint16_t irq;
};

// COM1-COM4; the BIOS's own list of port addresses is not consulted.
inline constexpr std::array<ComPortEntry, 4> comPortTable{{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
}};

}  // namespace pc
