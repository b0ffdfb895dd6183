#include "forms/computer_presets.h"

#include <cstdio>

#include "card/record.h"
#include "inventory/drive.h"
#include "inventory/memory.h"
#include "inventory/processor.h"

namespace plov {

// The field has four digits; a drive of 10000 MB or more shows as 9999
// rather than as its first four digits.
int DiskFigureMb(int sizeMb) {
  return sizeMb > 9999 ? 9999 : sizeMb;
}

void PresetComputerFields() {
  RegistrationRecord& r = TheRecord();
  r.cpu.Set(ProcessorText(ProcessorFlags()));

  char text[12];
  std::snprintf(text, sizeof text, "%d", MemoryMbPreset());
  r.memoryMb.Set(text);

  int size = 0;
  if (DriveInfo(kDriveC, size) == 0) {
    std::snprintf(text, sizeof text, "%d", DiskFigureMb(size));
    r.hardDiskMb.Set(text);
  }
}

}  // namespace plov
