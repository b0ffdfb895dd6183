#pragma once
// The kind and size of a drive from the DOS disk services: the generic
// block-device request for the device type, or, where that fails, the media
// descriptor, probed under a silent critical-error handler.

#include "pc/disk.h"

namespace plov {

inline constexpr int kDriveC = 2;  // drive indexes count A: as 0
inline constexpr int kLastDriveIndex = 25;

struct DriveState {
  // The drive number of the last successful device-parameter request, whose
  // answer the block still holds; -1 for none.
  int cachedDrive = -1;
  pc::DeviceParameters block;
  // Set by the silent critical-error handler.
  bool criticalError = false;
};

DriveState& TheDriveState();

// Returns -1 (size untouched) for an index outside 0 to 25, otherwise 0 with
// size set to the drive's size figure: kilobytes for a floppy drive,
// megabytes for a fixed disk, 0 when no size applies or none could be had.
int DriveInfo(int driveIndex, int& size);

// The device type byte of the drive (5 for a fixed disk), or -1 when DOS
// can't tell. A repeated question for the same drive is answered from the
// block without asking DOS again.
int DeviceType(int driveIndex);

// 1 when the media descriptor says fixed disk, 0 when it says anything
// else, -1 when it can't be had. A critical error on the way is answered
// "fail" without a prompt; the previous critical-error handler is back in
// place when this returns.
int MediaIsFixed(int driveIndex);

// The total size in megabytes plus one, or -1 when the drive is invalid,
// holds less than a megabyte, or is too large for the 16-bit figure.
int DriveTotalMb(int driveIndex);

}  // namespace plov
