#pragma once
// The DOS disk services of the virtual PC on Linux. Drive C: is the
// filesystem holding a directory: $PLOVCARD_DRIVE_C when it is set and not
// empty, otherwise the user's home directory. No other drive exists.
//
// The filesystem's size is told in DOS registers: 512-byte sectors, sectors
// per cluster doubled up to 128 and then the sector size doubled, until the
// cluster count fits in 16 bits. A filesystem of 9998 MB or more is told as
// one of 9998 MB, which the size algorithm turns into 9999, the largest
// figure the card's four-digit field holds.

#include <cstdint>
#include <string>

#include "pc/disk.h"

namespace host {

inline constexpr uint8_t kDriveCNumber = 3;

// A drive's size in the registers of function 36h.
struct DosGeometry {
  uint16_t sectorsPerCluster = 0;
  uint16_t bytesPerSector = 0;
  uint16_t totalClusters = 0;
  uint16_t freeClusters = 0;
};

DosGeometry GeometryForBytes(uint64_t totalBytes, uint64_t freeBytes);

// The directory that stands for drive C: ($PLOVCARD_DRIVE_C or the home directory).
std::string DriveCDirectory();

class HostDisk : public pc::DiskServices {
 public:
  explicit HostDisk(std::string driveCDirectory);

  bool GenericBlockRequest(uint8_t driveNumber, uint8_t category, uint8_t minor,
                           pc::DeviceParameters& block) override;
  pc::AllocationInfo AllocationInformation(uint8_t driveNumber) override;
  pc::DiskFreeSpace FreeSpace(uint8_t driveNumber) override;

  const std::string& driveCDirectory() const { return root_; }

 private:
  // The geometry of drive C:, or false when its filesystem can't be read.
  bool Measure(DosGeometry& geometry) const;
  // Measures drive C:, raising a critical error ("drive not ready") on the
  // process's PC while that fails and the handler answers "retry".
  bool MeasureOrRaise(DosGeometry& geometry) const;

  std::string root_;
};

}  // namespace host
