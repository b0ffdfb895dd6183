#include "forms/computer_presets.h"

#include <cstdio>

#include "card/record.h"

namespace plov {

namespace {

// Until the inventory lands: an unclassified processor, no extended memory,
// no size for drive C:.
uint8_t NoProcessorFlags() {
  return 0x02;
}
uint16_t NoExtendedMemory() {
  return 0;
}
int NoDriveInfo(int driveIndex, uint16_t* size) {
  if (driveIndex < 0 || driveIndex > 25) return -1;
  *size = 0;
  return 0;
}

}  // namespace

ComputerInventory SystemInventory() {
  return {NoProcessorFlags, NoExtendedMemory, NoDriveInfo};
}

ComputerInventory& PresetInventory() {
  static ComputerInventory inventory = SystemInventory();
  return inventory;
}

const char* CpuText(uint8_t processorFlags) {
  if (processorFlags & 0x08) return "8086";
  if (processorFlags & 0x10) return "80286";
  if (processorFlags & 0x20) return "80386";
  if (processorFlags & 0x40) return "80486";
  if (processorFlags & 0x80) return "80586";
  return "Unknown";
}

// Kilobytes are counted in thousands and the first megabyte is added. The
// reading is unsigned, so the all-ones reading of a machine without
// configuration memory gives 66 rather than a figure that wrapped.
unsigned MemoryFigureMb(uint16_t extendedKb) {
  return extendedKb / 1000u + 1u;
}

// The field has four digits; a drive of 10000 MB or more shows as 9999
// rather than as its first four digits.
unsigned DiskFigureMb(uint16_t sizeMb) { return sizeMb > 9999u ? 9999u : sizeMb; }

void PresetComputerFields() {
  RegistrationRecord& r = TheRecord();
  ComputerInventory& inv = PresetInventory();
  r.cpu.Set(CpuText(inv.processorFlags()));

  uint16_t kb = inv.extendedMemoryKb();
  if (kb == 0) kb = inv.extendedMemoryKb();
  char text[8];
  std::snprintf(text, sizeof text, "%u", MemoryFigureMb(kb));
  r.memoryMb.Set(text);

  uint16_t size = 0;
  if (inv.driveInfo(2, &size) == 0) {
    std::snprintf(text, sizeof text, "%u", DiskFigureMb(size));
    r.hardDiskMb.Set(text);
  }
}

}  // namespace plov
