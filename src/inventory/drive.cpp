/*
 * Finds a drive's kind and size through the DOS disk services. DriveInfo takes the device type
 * from DeviceType, whose last answer DriveState caches, and falls back to MediaIsFixed when DOS
 * gives none. A fixed disk is measured with DriveTotalMb, and MediaIsFixed probes under a guard
 * that swaps in a silent critical-error handler.
 */
#include "inventory/drive.h"

#include <cstdint>

#include "pc/pc.h"
#include "pc/scoped_impl.h"

namespace plov {

namespace {

constexpr int kHalvings = 20;  // dividing by 2^20 bytes

// The handler on vector 24h while a drive is probed: note the error and let
// the DOS call fail, without any prompt.
void SilentCriticalError() {
  // MediaIsFixed reads this flag after the call; the fail action ends the DOS call with an error.
  TheDriveState().criticalError = true;
  pc::TheCriticalError().action = pc::kCriticalFail;
}

// Puts a handler on the critical-error vector for its lifetime.
class CriticalErrorGuard {
 public:
  explicit CriticalErrorGuard(pc::Pc& machine)
      : pc_(machine), saved_(machine.GetVector(pc::kCriticalErrorVector)) {
    pc_.SetVector(pc::kCriticalErrorVector, SilentCriticalError);
  }
  ~CriticalErrorGuard() { pc_.SetVector(pc::kCriticalErrorVector, saved_); }
  CriticalErrorGuard(const CriticalErrorGuard&) = delete;
  CriticalErrorGuard& operator=(const CriticalErrorGuard&) = delete;

 private:
  pc::Pc& pc_;
  pc::Vector saved_;
};

uint8_t DriveNumber(int driveIndex) {
  // Index 0 (A:) is DOS drive 1, and index 2 (C:) is drive 3.
  return static_cast<uint8_t>(driveIndex + 1);
}

}  // namespace

DriveState& TheDriveState() {
  return pc::Scoped<DriveState>::Current();
}

int DeviceType(int driveIndex) {
  DriveState& s = TheDriveState();
  const int number = DriveNumber(driveIndex);
  if (number == s.cachedDrive) return s.block.deviceType;
  // The drive is noted before the request fills the block for it; a failure clears the note again,
  // so the next call asks DOS afresh.
  s.cachedDrive = number;
  s.block.specialFunctions = 0;
  pc::DiskServices* disk = pc::ThePc().disk;
  if (disk == nullptr || !disk->GenericBlockRequest(DriveNumber(driveIndex), pc::kIoctlCategoryDisk,
                                                    pc::kIoctlGetDeviceParameters, s.block)) {
    s.cachedDrive = -1;
    return -1;
  }
  return s.block.deviceType;
}

int MediaIsFixed(int driveIndex) {
  pc::Pc& machine = pc::ThePc();
  TheDriveState().criticalError = false;
  CriticalErrorGuard guard(machine);
  if (machine.disk == nullptr) return -1;
  const pc::AllocationInfo info = machine.disk->AllocationInformation(DriveNumber(driveIndex));
  // An AL of FFh is the failure answer; a critical error raised during the call counts as failure
  // too.
  if (info.al == 0xFF || TheDriveState().criticalError) return -1;
  return info.mediaDescriptor == pc::kMediaFixedDisk ? 1 : 0;
}

int DriveTotalMb(int driveIndex) {
  pc::DiskServices* disk = pc::ThePc().disk;
  if (disk == nullptr) return -1;
  const pc::DiskFreeSpace space = disk->FreeSpace(DriveNumber(driveIndex));
  if (space.ax == 0xFFFF) return -1;
  uint32_t sectorsPerCluster = space.ax;
  uint32_t bytesPerSector = space.cx;
  uint32_t clusters = space.dx;
  // A zero would otherwise pass as a size: nothing to measure.
  if (sectorsPerCluster == 0 || bytesPerSector == 0 || clusters == 0) return -1;

  // The size is sectors × bytes × clusters / 2^20, found by spreading 20 halvings over the factors
  // in turn instead of multiplying first. With 4, 512 and 65000, the 4 takes 2 halvings, the 512
  // takes 9, and 65000 takes the last 9 to become 126, giving 127 for 126.95 MB.
  int budget = kHalvings;
  for (; sectorsPerCluster > 1 && budget > 0; --budget) sectorsPerCluster >>= 1;
  for (; bytesPerSector > 1 && budget > 0; --budget) bytesPerSector >>= 1;
  for (; clusters > 1 && budget > 0; --budget) clusters >>= 1;
  // All three factors reached 1 with halvings left over, so the product is below 2^20 bytes.
  if (budget > 0) return -1;  // less than a megabyte

  uint32_t product = sectorsPerCluster * bytesPerSector;
  if (product > 0xFFFF) return -1;
  product *= clusters;
  if (product > 0xFFFF) return -1;
  return static_cast<int>(product) + 1;
}

int DriveInfo(int driveIndex, int& size) {
  if (driveIndex < 0 || driveIndex > kLastDriveIndex) return -1;
  const int type = DeviceType(driveIndex);
  int mb;
  if (type >= 0) {
    switch (type) {
      case 0:
        size = 360;
        break;
      case 1:
        size = 1200;
        break;
      case 2:
        size = 720;
        break;
      case 7:
        size = 1440;
        break;
      case 9:
        size = 2880;
        break;
      case pc::kDeviceTypeFixedDisk:
        mb = DriveTotalMb(driveIndex);
        size = mb < 0 ? 0 : mb;
        break;
      default:
        size = 0;
        break;
    }
  } else if (MediaIsFixed(driveIndex) == 1) {
    mb = DriveTotalMb(driveIndex);
    size = mb < 0 ? 0 : mb;
  } else {
    size = 0;
  }
  return 0;
}

}  // namespace plov

template class pc::Scoped<plov::DriveState>;
