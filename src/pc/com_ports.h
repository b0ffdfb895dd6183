#pragma once
// The machine's COM ports: the base I/O port and IRQ line of the UART behind
// COM1-COM4. The serial driver opens its ports by this table and the host
// puts its UARTs at these addresses; the BIOS's own list of port addresses
// is not consulted.

#include <array>
#include <cstdint>

namespace pc {

struct ComPortEntry {
  uint16_t basePort;
  uint16_t irq;
};

inline constexpr std::array<ComPortEntry, 4> comPortTable{{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
}};

}  // namespace pc
