// The computer information form: presets from the inventory, layout, the
// video-card and yes/no lists.

#include "card/record.h"
#include "forms/computer_presets.h"
#include "forms/form_screen.h"
#include "forms/forms.h"
#include "inventory/drive.h"
#include "kit/kit.h"
#include "pc/cmos.h"
#include "pc/processor_model.h"
#include "pc/scoped.h"
#include "support/fake_disk.h"

namespace {

using namespace kit::key;
using plov::TheRecord;

// The window spans rows 6-20, columns 14-64; its interior starts at (7, 15).
int R(int row) {
  return 7 + row;
}
int C(int col) {
  return 15 + col;
}

// The PC the presets are read from: its processor, CMOS RAM and drive C:.
class ComputerInfoFormTest : public form_testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    fake.pc.cpu = &cpu;
    fake.pc.cmos = &cmos;
    fake.pc.disk = &disk;
    cmos.SetExtendedMemoryKb(15360);
    disk.drives[3] = {};  // 8 x 512 x 51200: 201 MB
  }
  pc::ProcessorModel cpu{pc::ProcessorModel::Kind::k80386};
  pc::Cmos cmos;
  testing_pc::FakeDisk disk;
};

TEST_F(ComputerInfoFormTest, PresetsFromTheInventory) {
  plov::PresetComputerFields();
  EXPECT_EQ(TheRecord().cpu.view(), "80386");
  EXPECT_EQ(TheRecord().memoryMb.view(), "16");
  EXPECT_EQ(TheRecord().hardDiskMb.view(), "201");

  cpu = pc::ProcessorModel(pc::ProcessorModel::Kind::kCurrentIntel);
  cmos.SetExtendedMemoryKb(65535);  // no configuration memory
  disk.drives.clear();              // no drive C:
  pc::Scoped<plov::DriveState> nothingCached;
  plov::PresetComputerFields();
  EXPECT_EQ(TheRecord().cpu.view(), "Unknown");
  EXPECT_EQ(TheRecord().memoryMb.view(), "66");
  EXPECT_EQ(TheRecord().hardDiskMb.view(), "0");
}

TEST_F(ComputerInfoFormTest, DiskFiguresBeyondFourDigitsShowAs9999) {
  EXPECT_EQ(plov::DiskFigureMb(0), 0);
  EXPECT_EQ(plov::DiskFigureMb(9999), 9999);
  EXPECT_EQ(plov::DiskFigureMb(10000), 9999);
  EXPECT_EQ(plov::DiskFigureMb(65536), 9999);
  disk.drives[3].sectorsPerCluster = 64;
  disk.drives[3].bytesPerSector = 8192;
  disk.drives[3].clusters = 40000;  // 20000 MB
  plov::PresetComputerFields();
  EXPECT_EQ(TheRecord().hardDiskMb.view(), "9999");
}

TEST_F(ComputerInfoFormTest, LayoutWithPresetsThenAWalkThroughTheLists) {
  AtPause([&] {
    EXPECT_EQ(Text(6, 14, 2), "\xDA\xC4");
    EXPECT_EQ(Text(20, 64, 1), "\xD9");
    EXPECT_EQ(Text(R(0), C(2), 46), "Please provide the following information about");
    EXPECT_EQ(Text(R(1), C(2), 16), "your computer.  ");
    EXPECT_EQ(Text(R(3), C(5), 25), "            CPU [80386  ]");
    EXPECT_EQ(Text(R(4), C(5), 25), "   Memory (RAM) [16  ] MB");
    EXPECT_EQ(Text(R(5), C(5), 25), "     Video Card [       ]");
    EXPECT_EQ(Text(R(7), C(5), 21), "        Windows [   ]");
    EXPECT_EQ(Text(R(9), C(5), 21), "   CD-ROM drive [   ]");
    EXPECT_EQ(Text(R(11), C(5), 32), "Hard Disk Space [201 ] MB total.");
    EXPECT_EQ(Attr(R(3), C(22)), 0x71);
    Type({kTab, kTab});  // on to the video card: its list opens
  });
  AtPause([&] {
    EXPECT_EQ(Text(8, 45, 2), "\xDA\xC4");  // rows 8-12, columns 45-53
    EXPECT_EQ(Text(12, 53, 1), "\xD9");
    EXPECT_EQ(Text(9, 46, 4), "SVGA");
    EXPECT_EQ(Text(11, 46, 7), "Unknown");
    Type({'v'});
    TypeText("SB16");
    Type({kTab});
  });
  AtPause([&] {
    EXPECT_EQ(Text(11, 41, 2), "\xDA\xC4");  // Windows: rows 11-14, columns 41-47
    EXPECT_EQ(Text(14, 47, 1), "\xD9");
    EXPECT_EQ(Text(12, 42, 3), "Yes");
    EXPECT_EQ(Attr(12, 42), 0x34);
    Type({'y'});
  });
  AtPause([&] {
    EXPECT_EQ(Text(12, 41, 2), "\xDA\xC4");  // Modem: rows 12-15
    Type({kEscape});
  });
  AtPause([&] {
    EXPECT_EQ(Text(13, 41, 2), "\xDA\xC4");  // CD-ROM drive: rows 13-16
    Type({kEnter});
  });
  AtPause([&] {
    EXPECT_EQ(Text(14, 41, 2), "\xDA\xC4");  // Joystick: rows 14-17
    Type({'N'});
  });
  AtPause([&] {
    EXPECT_EQ(CursorRow(), R(11));
    EXPECT_EQ(Text(R(7), C(22), 3), "Yes");
    EXPECT_EQ(Text(R(8), C(22), 3), "No ");
    Type({kTab});
  });
  AtPause([&] { Type({kEnter}); });
  plov::ComputerInfoForm();
  const plov::RegistrationRecord& r = TheRecord();
  EXPECT_EQ(r.cpu.view(), "80386");
  EXPECT_EQ(r.memoryMb.view(), "16");
  EXPECT_EQ(r.videoCard.view(), "VGA");
  EXPECT_EQ(r.soundCard.view(), "SB16");
  EXPECT_EQ(r.windows.view(), "Yes");
  EXPECT_EQ(r.modem.view(), "No ");
  EXPECT_EQ(r.cdRom.view(), "Yes");
  EXPECT_EQ(r.joystick.view(), "No ");
  EXPECT_EQ(r.hardDiskMb.view(), "201");
}

TEST_F(ComputerInfoFormTest, OvertypingTheProcessorAndMemory) {
  cmos.SetExtendedMemoryKb(3072);
  TypeText("Pentium");  // seven characters: on to the memory field
  TypeText("ab1 2");    // only digits go in
  Type({kTab});
  Type({kEscape});  // the video list: nothing chosen
  Type({kCtrlEnter, kEnter});
  plov::ComputerInfoForm();
  EXPECT_EQ(TheRecord().cpu.view(), "Pentium");
  EXPECT_EQ(TheRecord().memoryMb.view(), "12");
  EXPECT_EQ(TheRecord().videoCard.view(), "");
}

}  // namespace
