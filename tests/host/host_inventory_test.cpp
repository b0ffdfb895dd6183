/*
 * Tests the host side of the inventory. It checks the disk sizes DriveTotalMb works out from the
 * host's geometry, and where drive C points. It checks DriveInfo on a real and a missing
 * directory, with no critical-error prompt. It also checks the saturating extended-memory count,
 * the flag bits HostCpu keeps, and that HostDevices attaches its devices to the PC and detaches
 * each of them again when destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/attach_inventory.h"
#include "host/host_cpu.h"
#include "host/host_devices.h"
#include "host/host_disk.h"
#include "inventory/drive.h"
#include "inventory/memory.h"
#include "inventory/processor.h"
#include "pc/scoped.h"
#include "support/fake_disk.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// The figure DriveTotalMb makes of the geometry the host tells for a size.
int FigureFor(uint64_t bytes) {
  // The second argument, the free bytes, is half of the total, so free clusters can never exceed
  // total clusters.
  host::DosGeometry g = host::GeometryForBytes(bytes, bytes / 2);
  EXPECT_LE(g.sectorsPerCluster, 128);  // function 1Ch answers it in AL
  EXPECT_LE(g.freeClusters, g.totalClusters);
  testing_pc::FakePc fake;
  testing_pc::FakeDisk disk;
  disk.drives[3] = {.sectorsPerCluster = g.sectorsPerCluster,
                    .bytesPerSector = g.bytesPerSector,
                    .clusters = g.totalClusters};
  fake.pc.disk = &disk;
  // The geometry goes into a FakeDisk, and DriveTotalMb reads it back the way the program would.
  return plov::DriveTotalMb(plov::kDriveC);
}

// Below 1 MiB gives -1. Above that, the figure is one more than the whole MiB count, capped at
// 9999: 200 MiB gives 201, 5000.5 MiB gives 5001, and 9998 MiB already gives 9999.
TEST(HostDisk, SizesAreToldTruthfullyUpToFourDigits) {
  EXPECT_EQ(FigureFor(kMiB / 2), -1);
  EXPECT_EQ(FigureFor(kMiB), 2);
  EXPECT_EQ(FigureFor(200 * kMiB), 201);
  EXPECT_EQ(FigureFor(2048 * kMiB - 1), 2048);
  EXPECT_EQ(FigureFor(5000 * kMiB + kMiB / 2), 5001);
  EXPECT_EQ(FigureFor(9997 * kMiB), 9998);
  EXPECT_EQ(FigureFor(9998 * kMiB), 9999);
  EXPECT_EQ(FigureFor(9999 * kMiB), 9999);
  EXPECT_EQ(FigureFor(64 * 1024 * kMiB), 9999);
  EXPECT_EQ(FigureFor(uint64_t{20} << 40), 9999);
}

// Sets or clears an environment variable for a test and puts it back.
class ScopedEnv {
 public:
  // Keeps the old value if there is one. A null value unsets the variable, and the destructor
  // restores the old value or unsets it again. name_ is only a pointer, so the name must outlive
  // the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HostDisk, DriveCIsTheConfiguredDirectoryOrHome) {
  {
    ScopedEnv drive("PLOVCARD_DRIVE_C", "/srv/games");
    EXPECT_EQ(host::DriveCDirectory(), "/srv/games");
  }
  // An empty PLOVCARD_DRIVE_C falls back to HOME.
  ScopedEnv drive("PLOVCARD_DRIVE_C", "");
  ScopedEnv home("HOME", "/home/buyer");
  EXPECT_EQ(host::DriveCDirectory(), "/home/buyer");
}

int prompts = 0;
// Installed as the critical-error handler; it counts each prompt and answers it with retry.
void Prompt() {
  ++prompts;
  pc::TheCriticalError().action = pc::kCriticalRetry;
}

TEST(HostDisk, DriveInfoOnARealFilesystemAndOnNone) {
  testing_pc::FakePc fake;
  testing_pc::TempDir dir;
  fake.pc.SetVector(pc::kCriticalErrorVector, Prompt);
  prompts = 0;

  host::HostDisk disk(dir.path().string());
  fake.pc.disk = &disk;
  int size = -7;
  EXPECT_EQ(plov::DriveInfo(plov::kDriveC, size), 0);
  EXPECT_GE(size, 2);
  EXPECT_LE(size, 9999);
  EXPECT_EQ(plov::DriveInfo(3, size), 0);  // D: does not exist
  EXPECT_EQ(size, 0);

  // A directory that does not exist gives size 0 without any prompt, and the handler stays
  // installed.
  host::HostDisk gone((dir.path() / "missing").string());
  fake.pc.disk = &gone;
  pc::Scoped<plov::DriveState> nothingCached;
  size = -7;
  EXPECT_EQ(plov::DriveInfo(plov::kDriveC, size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(prompts, 0);
  EXPECT_EQ(fake.pc.GetVector(pc::kCriticalErrorVector), &Prompt);
}

TEST(HostMemory, ExtendedCountAboveTheFirstMegabyteSaturates) {
  EXPECT_EQ(host::ExtendedKbForMemory(0), 0);
  // Only memory above the first MiB counts, in KiB: 4 MiB gives 3072. The count stops at 65535,
  // which 65 MiB less 1 KiB reaches exactly.
  EXPECT_EQ(host::ExtendedKbForMemory(kMiB), 0);
  EXPECT_EQ(host::ExtendedKbForMemory(4 * kMiB), 3072);
  EXPECT_EQ(host::ExtendedKbForMemory(16 * kMiB), 15360);
  EXPECT_EQ(host::ExtendedKbForMemory(65 * kMiB - 1024), 65535);
  EXPECT_EQ(host::ExtendedKbForMemory(uint64_t{16} << 30), 65535);
}

TEST(HostCpu, FlagWritesStickAsOnARealProcessor) {
  host::HostCpu cpu;
  const uint32_t saved = cpu.ReadEflags();
  EXPECT_EQ(saved & 0x8000, 0u);

  cpu.WriteFlags(static_cast<uint16_t>(saved | 0xF000));
  // Writing 0xF000 reads back 0x7000: IOPL and NT keep their bits, and bit 15 always reads 0.
  EXPECT_EQ(cpu.ReadFlags() & 0xF000, 0x7000);  // IOPL 3 and NT; bit 15 stays 0
  cpu.WriteFlags(static_cast<uint16_t>(saved & 0x0FFF));
  EXPECT_EQ(cpu.ReadFlags() & 0xF000, 0);

  // Flipping AC or ID alone must read back flipped, which shows the bit can be written. The last
  // write puts the saved flags back.
  cpu.WriteEflags(saved ^ pc::kEflagsAc);
  EXPECT_EQ((cpu.ReadEflags() ^ saved) & pc::kEflagsAc, pc::kEflagsAc);
  cpu.WriteEflags(saved ^ pc::kEflagsId);
  EXPECT_EQ((cpu.ReadEflags() ^ saved) & pc::kEflagsId, pc::kEflagsId);
  cpu.WriteEflags(saved);
  EXPECT_EQ(cpu.ReadEflags() & (pc::kEflagsAc | pc::kEflagsId | 0xF000),
            saved & (pc::kEflagsAc | pc::kEflagsId | 0xF000));
}

TEST(HostDevices, TheHostAnswersTheInventory) {
  testing_pc::FakePc fake;
  host::HostDevices devices(fake.pc);
  // Before AttachInventory nothing answers ports 70h and 71h, so the count reads 0xFFFF.
  EXPECT_EQ(plov::ExtendedMemoryKb(), 0xFFFF) << "nothing on 70h/71h before the inventory";
  devices.AttachInventory();
  ASSERT_NE(fake.pc.cpu, nullptr);
  ASSERT_NE(fake.pc.disk, nullptr);

  EXPECT_EQ(plov::ExtendedMemoryKb(), host::ExtendedKbForMemory(host::HostMemoryBytes()));

  // Past the 8086, 80286 and 80386 gates; then the vendor decides.
  const pc::CpuidResult leaf0 = fake.pc.cpu->Cpuid(0);
  // Compares the vendor registers of CPUID leaf 0 with the three constants the test calls intel.
  const bool intel = leaf0.ebx == 0x756E6547 && leaf0.edx == 0x49656E69 && leaf0.ecx == 0x6C65746E;
  const int expected =
      intel && leaf0.eax >= 1 ? static_cast<int>((fake.pc.cpu->Cpuid(1).eax >> 8) & 0xF) : 4;
  EXPECT_EQ(plov::DetectProcessorClass(), expected);

  int size = -7;
  EXPECT_EQ(plov::DriveInfo(plov::kDriveC, size), 0);
  EXPECT_GE(size, 0);
  EXPECT_LE(size, 9999);
}

TEST(HostDevices, TakesEveryDeviceOffThePcAgain) {
  testing_pc::FakePc fake;
  {
    host::HostDevices devices(fake.pc);
    EXPECT_EQ(fake.pc.platform, &devices.terminal());
    EXPECT_NE(fake.pc.clock, nullptr);
    ::setenv("PLOVCARD_LPT1", "", 1);
    devices.AttachAll();
    ::unsetenv("PLOVCARD_LPT1");
    EXPECT_NE(fake.pc.ports, nullptr);
    EXPECT_NE(fake.pc.printers, nullptr);
    ASSERT_NE(devices.serialPorts(), nullptr);
    EXPECT_EQ(fake.pc.ports->connectors(), devices.serialPorts());
  }
  // Destroying HostDevices at the end of the scope must clear every device pointer it set.
  // Extended memory then reads 0xFFFF again.
  EXPECT_EQ(fake.pc.platform, nullptr);
  EXPECT_EQ(fake.pc.mouse, nullptr);
  EXPECT_EQ(fake.pc.clock, nullptr);
  EXPECT_EQ(fake.pc.ports, nullptr);
  EXPECT_EQ(fake.pc.cpu, nullptr);
  EXPECT_EQ(fake.pc.disk, nullptr);
  EXPECT_EQ(fake.pc.printers, nullptr);
  EXPECT_EQ(plov::ExtendedMemoryKb(), 0xFFFF);
}

}  // namespace
