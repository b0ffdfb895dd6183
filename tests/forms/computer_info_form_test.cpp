// The computer information form: presets from the inventory, layout, the
// video-card and yes/no lists.

#include "card/record.h"
#include "forms/computer_presets.h"
#include "forms/form_screen.h"
#include "forms/forms.h"
#include "kit/kit.h"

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

uint8_t flags = 0x02;
std::vector<uint16_t> memoryReadings;
size_t memoryReads = 0;
uint16_t diskSize = 0;
int diskResult = 0;

uint8_t FakeFlags() {
  return flags;
}
uint16_t FakeMemory() {
  uint16_t kb = memoryReads < memoryReadings.size() ? memoryReadings[memoryReads] : 0;
  ++memoryReads;
  return kb;
}
int FakeDrive(int index, uint16_t* size) {
  EXPECT_EQ(index, 2);
  if (diskResult == 0) *size = diskSize;
  return diskResult;
}

class ComputerInfoFormTest : public form_testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    saved = plov::PresetInventory();
    plov::PresetInventory() = {FakeFlags, FakeMemory, FakeDrive};
    flags = 0x02;
    memoryReadings = {0, 0};
    memoryReads = 0;
    diskSize = 0;
    diskResult = 0;
  }
  void TearDown() override {
    plov::PresetInventory() = saved;
    ScreenTest::TearDown();
  }
  plov::ComputerInventory saved{};
};

TEST_F(ComputerInfoFormTest, ProcessorTextByTypeBit) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x08, "8086"},  {0x09, "8086"},  {0x10, "80286"},   {0x20, "80386"},
      {0x41, "80486"}, {0x80, "80586"}, {0x02, "Unknown"}, {0x03, "Unknown"},
  };
  for (auto [f, text] : cases) EXPECT_STREQ(plov::CpuText(f), text) << int(f);
}

TEST_F(ComputerInfoFormTest, MemoryFigureFromTheReadings) {
  const std::pair<std::vector<uint16_t>, const char*> cases[] = {
      {{15360}, "16"}, {{3072}, "4"},   {{0, 0}, "1"},   {{0, 7168}, "8"},
      {{32767}, "33"}, {{32768}, "33"}, {{65535}, "66"},
  };
  for (const auto& [readings, text] : cases) {
    memoryReadings = readings;
    memoryReads = 0;
    plov::PresetComputerFields();
    EXPECT_EQ(TheRecord().memoryMb.view(), text) << readings.front();
    EXPECT_EQ(memoryReads, readings.front() == 0 ? 2u : 1u);
  }
}

TEST_F(ComputerInfoFormTest, DiskFigureOnlyWhenTheDriveAnswers) {
  diskSize = 2048;
  plov::PresetComputerFields();
  EXPECT_EQ(TheRecord().hardDiskMb.view(), "2048");
  diskSize = 12000;  // more than the four-digit field holds
  plov::PresetComputerFields();
  EXPECT_EQ(TheRecord().hardDiskMb.view(), "9999");
  diskSize = 0;
  plov::PresetComputerFields();
  EXPECT_EQ(TheRecord().hardDiskMb.view(), "0");
  diskResult = -1;
  TheRecord().hardDiskMb.Set("77");
  plov::PresetComputerFields();
  EXPECT_EQ(TheRecord().hardDiskMb.view(), "77");
}

TEST_F(ComputerInfoFormTest, LayoutWithPresetsThenAWalkThroughTheLists) {
  flags = 0x21;
  memoryReadings = {15360};
  diskSize = 201;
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
  memoryReadings = {3072};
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
