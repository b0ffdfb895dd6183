#pragma once
// Extended memory as the BIOS recorded it in CMOS RAM, and the memory figure
// of the computer form.

#include <cstdint>

namespace plov {

// The count of kilobytes above the first megabyte at CMOS 30h (low byte) and
// 31h (high byte), read through ports 70h/71h. A PC without CMOS RAM reads
// all ones (FFFFh).
uint16_t ExtendedMemoryKb();

// The megabytes the form shows for a reading: reading / 1000 + 1 (the added 1
// is the first megabyte). The reading is an unsigned count throughout, so
// 32768 to 65535 give 33 to 66; never a negative figure.
int MemoryMbFromReading(uint16_t extendedKb);

// The form's preset: ExtendedMemoryKb, read a second time when the first
// reading is 0, turned into megabytes.
int MemoryMbPreset();

}  // namespace plov
