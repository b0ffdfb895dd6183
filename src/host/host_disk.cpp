/*
 * Presents the host directory behind drive C: to DOS calls as a fixed disk. The directory's
 * filesystem size is measured with statvfs and turned into a 16-bit cluster geometry. Failed
 * measurements in the allocation and free-space calls are offered to the program as a critical
 * error that it may retry.
 */
#include "host/host_disk.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>

#include "pc/pc.h"

namespace host {

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
// Told as 9998 MB, which the size algorithm gives as 9999.
constexpr uint64_t kLargestTold = 9998 * kMiB;
constexpr uint32_t kMaxSectorsPerCluster = 128;  // AL of function 1Ch holds it
constexpr uint32_t kMaxBytesPerSector = 32768;
constexpr int kRetries = 3;
constexpr uint16_t kErrorDriveNotReady = 2;

// DOS drive number 0 is the default drive, which is C:.
bool IsDriveC(uint8_t driveNumber) {
  return driveNumber == 0 || driveNumber == kDriveCNumber;
}

}  // namespace

DosGeometry GeometryForBytes(uint64_t totalBytes, uint64_t freeBytes) {
  if (totalBytes > kLargestTold) totalBytes = kLargestTold;
  uint32_t sectorsPerCluster = 1;
  uint32_t bytesPerSector = 512;
  auto clusterBytes = [&] { return static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector; };
  // Sectors per cluster double up to 128, then bytes per sector double, until the cluster count
  // fits 16 bits. For example 9998 MiB needs 128 sectors of 2048 bytes, giving 39,992 clusters.
  while (totalBytes / clusterBytes() > 0xFFFF) {
    if (sectorsPerCluster < kMaxSectorsPerCluster) {
      sectorsPerCluster *= 2;
    } else if (bytesPerSector < kMaxBytesPerSector) {
      bytesPerSector *= 2;
    } else {
      break;
    }
  }
  DosGeometry g;
  g.sectorsPerCluster = static_cast<uint16_t>(sectorsPerCluster);
  g.bytesPerSector = static_cast<uint16_t>(bytesPerSector);
  uint64_t total = totalBytes / clusterBytes();
  if (total > 0xFFFF) total = 0xFFFF;
  uint64_t free = freeBytes / clusterBytes();
  // Free clusters never exceed total clusters, even when the free and total byte counts round
  // differently.
  if (free > total) free = total;
  g.totalClusters = static_cast<uint16_t>(total);
  g.freeClusters = static_cast<uint16_t>(free);
  return g;
}

std::string DriveCDirectory() {
  const char* configured = std::getenv("PLOVCARD_DRIVE_C");
  if (configured != nullptr && *configured != '\0') return configured;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  // HOME is tried first; the password entry covers an empty or unset HOME, and "/" is used when
  // that fails too.
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "/";
}

HostDisk::HostDisk(std::string driveCDirectory) : root_(std::move(driveCDirectory)) {}

bool HostDisk::Measure(DosGeometry& geometry) const {
  struct statvfs fs {};
  if (statvfs(root_.c_str(), &fs) != 0) return false;
  // Block counts are in fragment units; f_bsize is used only when f_frsize is zero. f_bavail
  // counts the space open to unprivileged users.
  const uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  geometry = GeometryForBytes(static_cast<uint64_t>(fs.f_blocks) * unit,
                              static_cast<uint64_t>(fs.f_bavail) * unit);
  return true;
}

bool HostDisk::MeasureOrRaise(DosGeometry& geometry) const {
  // At most three measurements are made. Each failure raises a drive-not-ready critical error, and
  // only a retry answer goes on, so a retry chosen after the third failure still returns false.
  for (int attempt = 0; attempt < kRetries; ++attempt) {
    if (Measure(geometry)) return true;
    // "Ignore" and "abort" end the call as "fail" does: the program goes on.
    if (pc::RaiseCriticalError(pc::ThePc(), kDriveCNumber - 1, kErrorDriveNotReady) !=
        pc::kCriticalRetry) {
      return false;
    }
  }
  return false;
}

bool HostDisk::GenericBlockRequest(uint8_t driveNumber, uint8_t category, uint8_t minor,
                                   pc::DeviceParameters& block) {
  if (!IsDriveC(driveNumber) || category != pc::kIoctlCategoryDisk ||
      minor != pc::kIoctlGetDeviceParameters) {
    return false;
  }
  DosGeometry geometry;
  // The measurement only confirms that the directory answers; no critical error is raised here,
  // and only the type and attributes are filled in.
  if (!Measure(geometry)) return false;
  block.deviceType = pc::kDeviceTypeFixedDisk;
  block.deviceAttributes = 1;
  return true;
}

pc::AllocationInfo HostDisk::AllocationInformation(uint8_t driveNumber) {
  pc::AllocationInfo info;
  DosGeometry geometry;
  // On a failure the default-built info is returned unchanged.
  if (!IsDriveC(driveNumber) || !MeasureOrRaise(geometry)) return info;
  // The sectors-per-cluster count is at most 128, so it fits AL.
  info.al = static_cast<uint8_t>(geometry.sectorsPerCluster);
  info.cx = geometry.bytesPerSector;
  info.dx = geometry.totalClusters;
  info.mediaDescriptor = pc::kMediaFixedDisk;
  return info;
}

pc::DiskFreeSpace HostDisk::FreeSpace(uint8_t driveNumber) {
  pc::DiskFreeSpace space;
  DosGeometry geometry;
  if (!IsDriveC(driveNumber) || !MeasureOrRaise(geometry)) return space;
  space.ax = geometry.sectorsPerCluster;
  space.bx = geometry.freeClusters;
  space.cx = geometry.bytesPerSector;
  space.dx = geometry.totalClusters;
  return space;
}

}  // namespace host
