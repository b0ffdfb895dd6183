#pragma once
// The DOS disk services the system inventory uses (int 21h): the generic
// block-device request (44h/0Dh), the allocation information of a drive (1Ch)
// and its free space (36h), with the registers they answer in. Drive numbers
// are DOS's: 1 for A:, 2 for B:, 3 for C:.
//
// A service that meets a disk error raises a critical error the way DOS does:
// it fills TheCriticalError() and calls the handler installed on vector 24h,
// which leaves its answer in TheCriticalError().action.

#include <cstdint>

namespace pc {

class Pc;

inline constexpr uint8_t kIoctlCategoryDisk = 0x08;
inline constexpr uint8_t kIoctlGetDeviceParameters = 0x60;
inline constexpr uint8_t kCriticalErrorVector = 0x24;
inline constexpr uint8_t kMediaFixedDisk = 0xF8;
inline constexpr uint8_t kDeviceTypeFixedDisk = 5;

// The device-parameter block of 44h/0Dh minor 60h, as far as the program reads
// it: special functions, then the device type the call fills in.
struct DeviceParameters {
  uint8_t specialFunctions = 0;
  uint8_t deviceType = 0;
  uint16_t deviceAttributes = 0;  // bit 0: not removable
};

// Function 1Ch: AL sectors per cluster (FFh: invalid drive or failed), CX
// bytes per sector, DX clusters, and the media descriptor byte DS:BX points to.
struct AllocationInfo {
  uint8_t al = 0xFF;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint8_t mediaDescriptor = 0;
};

// Function 36h: AX sectors per cluster (FFFFh: invalid drive), BX free
// clusters, CX bytes per sector, DX total clusters.
struct DiskFreeSpace {
  uint16_t ax = 0xFFFF;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
};

class DiskServices {
 public:
  virtual ~DiskServices() = default;

  // 44h/0Dh with BL the drive number, CH the category and CL the minor code.
  // False when DOS answers with the carry flag set.
  virtual bool GenericBlockRequest(uint8_t driveNumber, uint8_t category, uint8_t minor,
                                   DeviceParameters& block) = 0;
  // 1Ch with DL the drive number.
  virtual AllocationInfo AllocationInformation(uint8_t driveNumber) = 0;
  // 36h with DL the drive number.
  virtual DiskFreeSpace FreeSpace(uint8_t driveNumber) = 0;
};

// What int 24h is told and answers: AL the drive index (0 for A:), DI the
// error code (2: drive not ready), and on return AL the action.
inline constexpr uint8_t kCriticalIgnore = 0;
inline constexpr uint8_t kCriticalRetry = 1;
inline constexpr uint8_t kCriticalAbort = 2;
inline constexpr uint8_t kCriticalFail = 3;

struct CriticalError {
  uint8_t driveIndex = 0;
  uint16_t errorCode = 0;
  uint8_t action = kCriticalFail;
};

CriticalError& TheCriticalError();

// Calls the handler on vector 24h of pc for a disk error and returns its
// answer. Without a handler the answer is "fail": this PC has no DOS prompt.
uint8_t RaiseCriticalError(Pc& pc, uint8_t driveIndex, uint16_t errorCode);

}  // namespace pc
