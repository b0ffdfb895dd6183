#pragma once
// Scripted DOS disk services: each drive number answers as its entry says,
// and the calls are counted. A drive marked not ready raises a critical
// error on the process's PC for 1Ch and 36h, as DOS does for a drive it
// can't read.

#include <cstdint>
#include <map>

#include "pc/disk.h"

namespace testing_pc {

class FakeDisk : public pc::DiskServices {
 public:
  struct Drive {
    bool deviceRequestWorks = true;
    uint8_t deviceType = pc::kDeviceTypeFixedDisk;
    uint8_t mediaDescriptor = pc::kMediaFixedDisk;
    uint16_t sectorsPerCluster = 8;
    uint16_t bytesPerSector = 512;
    uint16_t clusters = 51200;
    bool notReady = false;
  };

  bool GenericBlockRequest(uint8_t driveNumber, uint8_t category, uint8_t minor,
                           pc::DeviceParameters& block) override;
  pc::AllocationInfo AllocationInformation(uint8_t driveNumber) override;
  pc::DiskFreeSpace FreeSpace(uint8_t driveNumber) override;

  // Drives by DOS drive number (3 for C:); numbers not here are invalid drives.
  std::map<uint8_t, Drive> drives;
  int deviceRequests = 0;
  int allocationRequests = 0;
  int freeSpaceRequests = 0;
  int criticalErrors = 0;

 private:
  // The drive, or nullptr when it is unknown or not ready (after the
  // critical error has been raised and answered).
  const Drive* Readable(uint8_t driveNumber);
};

}  // namespace testing_pc
