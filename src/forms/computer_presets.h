#pragma once
// What the computer information form presets from the system inventory.

namespace plov {

// The hardDiskMb figure for a drive size in megabytes.
int DiskFigureMb(int sizeMb);

// Puts cpu, memoryMb and hardDiskMb into the record: the processor text,
// the memory figure, and the size of drive C: when the drive query answers.
void PresetComputerFields();

}  // namespace plov
