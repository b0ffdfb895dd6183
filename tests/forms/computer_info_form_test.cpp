// The computer information form: presets from the inventory, layout, the
// video-card and yes/no lists.

#include "card/record.h"
#include "forms/computer_presets.h"
#include "forms/forms.h"
#include "inventory/drive.h"
#include "kit/kit.h"
#include "pc/cmos.h"
#include "pc/processor_model.h"
#include "pc/scoped.h"
#include "support/cmos_bus.h"
#include "support/fake_disk.h"
#include "support/form_screen.h"

namespace {

using namespace kit::key;
using plov::TheRecord;

// The window spans rows 6-20, columns 14-64; its interior starts at (7, 15).
constexpr testing_pc::WindowInterior kComputerWindow{7, 15};

// The PC the presets are read from: its processor, CMOS RAM and drive C:.
class ComputerInfoFormTest : public testing_pc::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The form reads its presets through the fake PC, so the fake processor and disk must be
    // attached before any test calls it.
    fake.pc.cpu = &cpu;
    fake.pc.disk = &disk;
    // Together with the processor model and drive 3, this gives the presets checked below: 80386,
    // 16 and 201.
    cmos.SetExtendedMemoryKb(15360);
    disk.drives[3] = {};  // 8 x 512 x 51200: 201 MB
  }
  pc::ProcessorModel cpu{pc::ProcessorModel::Kind::k80386};
  testing_pc::CmosOnBus bus{fake.pc};
  // This refers into bus, which is declared above it and so is built first. Reordering these two
  // members would bind the reference to an unbuilt object.
  pc::Cmos& cmos = bus.cmos;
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
  // Held for the rest of the test, so the drive figure must come from the now-empty disk rather
  // than from anything kept earlier.
  pc::Scoped<plov::DriveState> nothingCached;
  plov::PresetComputerFields();
  EXPECT_EQ(TheRecord().cpu.view(), "Unknown");
  EXPECT_EQ(TheRecord().memoryMb.view(), "66");
  EXPECT_EQ(TheRecord().hardDiskMb.view(), "0");
}

TEST_F(ComputerInfoFormTest, DiskFiguresBeyondFourDigitsShowAs9999) {
  // 0 and 9999 pass through unchanged; any larger figure is shown as 9999, because the field holds
  // four digits.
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
    EXPECT_EQ(Picture({6, 14, 20, 64}), testing_pc::Rows(R"(
┌─────────────────────────────────────────────────┐
│  Please provide the following information about │
│  your computer.                                 │
│                                                 │
│                 CPU [80386  ]                   │
│        Memory (RAM) [16  ] MB                   │
│          Video Card [       ]                   │
│          Sound Card [                     ]     │
│             Windows [   ]                       │
│               Modem [   ]                       │
│        CD-ROM drive [   ]                       │
│            Joystick [   ]                       │
│     Hard Disk Space [201 ] MB total.            │
│                                                 │
└─────────────────────────────────────────────────┘
)"));
    EXPECT_EQ(Attr(kComputerWindow.R(3), kComputerWindow.C(22)), 0x71);
    // Two Tabs pass the CPU and memory fields; entering the video-card field opens its list.
    Type({kTab, kTab});  // on to the video card: its list opens
  });
  AtPause([&] {
    EXPECT_EQ(Picture({8, 45, 12, 53}), testing_pc::Rows(R"(
┌───────┐
│SVGA   │
│VGA    │
│Unknown│
└───────┘
)"));
    // 'v' picks VGA, the entry that starts with that letter. The sound card is then typed freely,
    // and Tab moves on to the Windows list.
    Type({'v'});
    TypeText("SB16");
    Type({kTab});
  });
  AtPause([&] {
    EXPECT_EQ(Picture({11, 41, 14, 47}), testing_pc::Rows(R"(
┌─────┐
│Yes  │
│No   │
└─────┘
)"));  // Windows
    EXPECT_EQ(Attr(12, 42), 0x34);
    // 'y' picks Yes, and the modem list opens one row lower.
    Type({'y'});
  });
  AtPause([&] {
    EXPECT_EQ(Text(12, 41, 2), "\xDA\xC4");  // Modem: rows 12-15
    // Escape in the modem list; the result below shows "No " stored for it.
    Type({kEscape});
  });
  AtPause([&] {
    EXPECT_EQ(Text(13, 41, 2), "\xDA\xC4");  // CD-ROM drive: rows 13-16
    // Enter takes the highlighted entry, which is Yes, as stored for the CD-ROM.
    Type({kEnter});
  });
  AtPause([&] {
    EXPECT_EQ(Text(14, 41, 2), "\xDA\xC4");  // Joystick: rows 14-17
    // 'N' picks No for the joystick and moves the cursor on to the hard-disk field.
    Type({'N'});
  });
  AtPause([&] {
    EXPECT_EQ(CursorRow(), kComputerWindow.R(11));
    EXPECT_EQ(Text(kComputerWindow.R(7), kComputerWindow.C(22), 3), "Yes");
    EXPECT_EQ(Text(kComputerWindow.R(8), kComputerWindow.C(22), 3), "No ");
    // Tab past the last field ends the form, and Enter answers the confirmation.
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
  // The yes/no answers are stored three wide, so No carries a trailing blank.
  EXPECT_EQ(r.modem.view(), "No ");
  EXPECT_EQ(r.cdRom.view(), "Yes");
  EXPECT_EQ(r.joystick.view(), "No ");
  EXPECT_EQ(r.hardDiskMb.view(), "201");
}

TEST_F(ComputerInfoFormTest, OvertypingTheProcessorAndMemory) {
  cmos.SetExtendedMemoryKb(3072);
  // "Pentium" fills the seven-wide CPU field, and the cursor moves on by itself.
  TypeText("Pentium");  // seven characters: on to the memory field
  // Only the digits 1 and 2 are kept, and they replace the preset memory figure.
  TypeText("ab1 2");    // only digits go in
  Type({kTab});
  Type({kEscape});  // the video list: nothing chosen
  // Ctrl+Enter ends the form, and Enter confirms.
  Type({kCtrlEnter, kEnter});
  plov::ComputerInfoForm();
  EXPECT_EQ(TheRecord().cpu.view(), "Pentium");
  EXPECT_EQ(TheRecord().memoryMb.view(), "12");
  EXPECT_EQ(TheRecord().videoCard.view(), "");
}

}  // namespace
