/*
 * Tests DriveTotalMb, DriveInfo and MediaIsFixed against a FakeDisk attached to a FakePc. The
 * fixture puts a counting handler on the critical-error vector, so a test can check both that the
 * vector is back in place after a query and that no prompt was raised. Cases that must not reuse
 * an earlier answer open a pc::Scoped<plov::DriveState> first, and the disk's device and
 * free-space request counts show what was asked of it.
 */
#include "inventory/drive.h"

#include <gtest/gtest.h>

#include "pc/scoped.h"
#include "support/fake_disk.h"
#include "support/fake_platform.h"

namespace {

using testing_pc::FakeDisk;

// The critical-error window that stands on vector 24h before the probe: the
// prompt the user must not see.
int prompts = 0;
// Stands where a critical-error prompt would be: it counts each call and answers retry, so any
// critical error reaching it shows up in prompts.
void Prompt() {
  ++prompts;
  pc::TheCriticalError().action = pc::kCriticalRetry;
}

class Drive : public testing::Test {
 protected:
  void SetUp() override {
    fake.pc.disk = &disk;
    prompts = 0;
    fake.pc.SetVector(pc::kCriticalErrorVector, Prompt);
  }

  // disk.drives is indexed one above the letter index the functions take: drives[1] answers for
  // index 0, drives[4] for index 3, so drives[3] is C:.
  FakeDisk::Drive& C() { return disk.drives[3]; }

  testing_pc::FakePc fake;
  FakeDisk disk;
};

TEST_F(Drive, TotalMbByHalving) {
  struct Case {
    uint16_t sectorsPerCluster, bytesPerSector, clusters;
    int mb;
  };
  // The figure is the whole megabytes plus one: 2048 clusters of 512 bytes make exactly 1 MB and
  // give 2, 51200 clusters of 4 KB make 200 MB and give 201; below 1 MB, or with 0 or 32768
  // sectors per cluster, the result is -1.
  const Case cases[] = {
      {8, 512, 51200, 201},     // 200 MB
      {64, 512, 65518, 2048},   // a 2 GB FAT partition
      {1, 512, 2048, 2},        // exactly 1 MB
      {1, 512, 2047, -1},       // less than 1 MB
      {1, 1, 65535, -1},        // 64 KB
      {0, 512, 65535, -1},      // nothing to measure
      {32768, 512, 65535, -1},  // too large for 16 bits
      {3, 512, 65535, 64},      // remainders dropped: 3 counts as 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clusters);
    C() = {.sectorsPerCluster = c.sectorsPerCluster,
           .bytesPerSector = c.bytesPerSector,
           .clusters = c.clusters};
    EXPECT_EQ(plov::DriveTotalMb(plov::kDriveC), c.mb);
  }
  EXPECT_EQ(plov::DriveTotalMb(4), -1);  // no drive E:
}

TEST_F(Drive, SizeFigureByDeviceType) {
  struct Case {
    uint8_t deviceType;
    int size;
  };
  // Floppy device types give their capacity in KB, type 5 the fixed disk's megabyte figure (201
  // for the fake's default geometry), and types 3 and 6 give 0.
  const Case cases[] = {{0, 360},  {1, 1200}, {2, 720}, {7, 1440},
                        {9, 2880}, {5, 201},  {3, 0},   {6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceType);
    pc::Scoped<plov::DriveState> nothingCached;
    C() = {.deviceType = c.deviceType};
    // -7 shows whether DriveInfo wrote the size at all.
    int size = -7;
    EXPECT_EQ(plov::DriveInfo(plov::kDriveC, size), 0);
    EXPECT_EQ(size, c.size);
  }
}

TEST_F(Drive, MediaDescriptorWhenTheDeviceRequestFails) {
  struct Case {
    const char* name;
    FakeDisk::Drive drive;
    int fixed;
    int size;
  };
  // When the device request fails, MediaIsFixed decides from the media descriptor: F0h gives 0 and
  // size 0, anything else fixed, sized as usual unless sectorsPerCluster is 0; a drive not ready
  // gives -1, yet DriveInfo still returns 0 with size 0.
  const Case cases[] = {
      {"fixed", {.deviceRequestWorks = false}, 1, 201},
      {"floppy media", {.deviceRequestWorks = false, .mediaDescriptor = 0xF0}, 0, 0},
      {"fixed but unmeasurable", {.deviceRequestWorks = false, .sectorsPerCluster = 0}, 1, 0},
      {"not ready", {.notReady = true}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Scoped<plov::DriveState> nothingCached;
    C() = c.drive;
    EXPECT_EQ(plov::MediaIsFixed(plov::kDriveC), c.fixed);
    int size = -7;
    EXPECT_EQ(plov::DriveInfo(plov::kDriveC, size), 0);
    EXPECT_EQ(size, c.size);
  }
}

TEST_F(Drive, CriticalErrorVectorIsBackOnEveryPath) {
  // Fixed, not fixed, unknown drive, not ready, and no disk services at all.
  C() = {};
  disk.drives[1] = {.mediaDescriptor = 0xF0};
  disk.drives[4] = {.notReady = true};
  const int drives[] = {plov::kDriveC, 0, 1, 3};
  const int expected[] = {1, 0, -1, -1};
  // One critical error is counted across the four queries, yet it never reaches Prompt, and Prompt
  // is on the vector again after each query.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(drives[i]);
    EXPECT_EQ(plov::MediaIsFixed(drives[i]), expected[i]);
    EXPECT_EQ(fake.pc.GetVector(pc::kCriticalErrorVector), &Prompt);
  }
  EXPECT_EQ(disk.criticalErrors, 1);
  EXPECT_EQ(prompts, 0);

  // Without disk services MediaIsFixed gives -1 and still leaves the vector as it found it.
  fake.pc.disk = nullptr;
  EXPECT_EQ(plov::MediaIsFixed(plov::kDriveC), -1);
  EXPECT_EQ(fake.pc.GetVector(pc::kCriticalErrorVector), &Prompt);
}

TEST_F(Drive, UnknownDriveCGivesZeroSilently) {
  int size = -7;
  EXPECT_EQ(plov::DriveInfo(plov::kDriveC, size), 0);
  EXPECT_EQ(size, 0);
  // A not-ready C: raises the one critical error counted below, yet the size stays 0 and Prompt is
  // never called.
  C() = {.notReady = true};
  pc::Scoped<plov::DriveState> nothingCached;
  size = -7;
  EXPECT_EQ(plov::DriveInfo(plov::kDriveC, size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(prompts, 0);
  EXPECT_EQ(disk.criticalErrors, 1);
}

TEST_F(Drive, IndexOutsideTheAlphabetLeavesTheSizeAlone) {
  // Indexes -1 and 26 fall outside A: to Z:, so they return -1, leave size untouched and send no
  // device request.
  int size = 1234;
  EXPECT_EQ(plov::DriveInfo(-1, size), -1);
  EXPECT_EQ(plov::DriveInfo(26, size), -1);
  EXPECT_EQ(size, 1234);
  EXPECT_EQ(disk.deviceRequests, 0);
  EXPECT_EQ(plov::DriveInfo(25, size), 0);  // Z: is a drive letter, just not a drive
  EXPECT_EQ(size, 0);
}

TEST_F(Drive, SameDriveTwiceAsksDosOnce) {
  C() = {};
  int size = 0;
  plov::DriveInfo(plov::kDriveC, size);
  plov::DriveInfo(plov::kDriveC, size);
  EXPECT_EQ(size, 201);
  // The device request is made once and remembered; the free-space request is made on every call.
  EXPECT_EQ(disk.deviceRequests, 1);
  EXPECT_EQ(disk.freeSpaceRequests, 2);

  // Another drive in between is asked for, and C: again after it.
  plov::DriveInfo(0, size);
  plov::DriveInfo(plov::kDriveC, size);
  // C:, A:, C: adds two device requests, 3 in all, so the remembered answer does not outlast a
  // query for another drive.
  EXPECT_EQ(disk.deviceRequests, 3);

  // A failed request is not remembered.
  pc::Scoped<plov::DriveState> nothingCached;
  C().deviceRequestWorks = false;
  plov::DriveInfo(plov::kDriveC, size);
  plov::DriveInfo(plov::kDriveC, size);
  // With the request failing, both calls ask again: 3 + 2 = 5.
  EXPECT_EQ(disk.deviceRequests, 5);
}

}  // namespace
