#pragma once
// What the computer information form presets from the system inventory.

#include <cstdint>

namespace plov {

// The inventory queries the presets use. Tests put in their own.
struct ComputerInventory {
  uint8_t (*processorFlags)();
  uint16_t (*extendedMemoryKb)();
  int (*driveInfo)(int driveIndex, uint16_t* size);
};

// The system's inventory.
ComputerInventory SystemInventory();
// The inventory the presets read: the system's unless replaced.
ComputerInventory& PresetInventory();

// The cpu text for a processor-flags value ("Unknown" without a type bit).
const char* CpuText(uint8_t processorFlags);
// The memoryMb figure for an extended-memory reading in kilobytes.
unsigned MemoryFigureMb(uint16_t extendedKb);

// The hardDiskMb figure for a drive size in megabytes.
unsigned DiskFigureMb(uint16_t sizeMb);

// Puts cpu, memoryMb and hardDiskMb into the record.
void PresetComputerFields();

}  // namespace plov
