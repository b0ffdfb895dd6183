/*
 * Answers the disk services out of the drives map and counts each call. GenericBlockRequest
 * answers only the disk get-device-parameters request, and only for a known, ready drive that
 * accepts device requests. AllocationInformation and FreeSpace go through Readable. For a
 * not-ready drive, Readable raises a critical error on the process's PC and yields nullptr, which
 * leaves the default-constructed answer.
 */
#include "support/fake_disk.h"

#include "pc/pc.h"

namespace testing_pc {

bool FakeDisk::GenericBlockRequest(uint8_t driveNumber, uint8_t category, uint8_t minor,
                                   pc::DeviceParameters& block) {
  ++deviceRequests;
  auto it = drives.find(driveNumber);
  if (it == drives.end() || !it->second.deviceRequestWorks || it->second.notReady ||
      category != pc::kIoctlCategoryDisk || minor != pc::kIoctlGetDeviceParameters) {
    return false;
  }
  block.deviceType = it->second.deviceType;
  return true;
}

const FakeDisk::Drive* FakeDisk::Readable(uint8_t driveNumber) {
  auto it = drives.find(driveNumber);
  if (it == drives.end()) return nullptr;
  if (!it->second.notReady) return &it->second;
  ++criticalErrors;
  // Drive numbers count A: as 1, and the critical error is given one less, so drive 3 (C:) is
  // passed as 2.
  pc::RaiseCriticalError(pc::ThePc(), static_cast<uint8_t>(driveNumber - 1), 2);
  return nullptr;
}

pc::AllocationInfo FakeDisk::AllocationInformation(uint8_t driveNumber) {
  ++allocationRequests;
  pc::AllocationInfo info;
  if (const Drive* d = Readable(driveNumber)) {
    info.al = static_cast<uint8_t>(d->sectorsPerCluster);
    info.cx = d->bytesPerSector;
    info.dx = d->clusters;
    info.mediaDescriptor = d->mediaDescriptor;
  }
  return info;
}

pc::DiskFreeSpace FakeDisk::FreeSpace(uint8_t driveNumber) {
  ++freeSpaceRequests;
  pc::DiskFreeSpace space;
  if (const Drive* d = Readable(driveNumber)) {
    space.ax = d->sectorsPerCluster;
    // BX of function 36h is the count of free clusters, reported here as none.
    space.bx = 0;
    space.cx = d->bytesPerSector;
    space.dx = d->clusters;
  }
  return space;
}

}  // namespace testing_pc
