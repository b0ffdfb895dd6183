#include "screens/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "card/record.h"
#include "kit/kit.h"
#include "kit/window_stack.h"
#include "support/fake_platform.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  testing_pc::FakePc fake;
};

TEST_F(ScreenTest, BackgroundIsLightShadeInLightCyanOnBlue) {
  plov::ScreenStart();
  for (int r : {0, 12, 24})
    for (int c : {0, 40, 79}) {
      EXPECT_EQ(fake.pc.video.Get(r, c).ch, 0xB0);
      EXPECT_EQ(fake.pc.video.Get(r, c).attr, 0x1B);
    }
  plov::ScreenStop();
}

// A display that cannot start comes back to the caller as the run's exit
// code, with the reason on standard error; nothing ends the process here.
TEST_F(ScreenTest, ADisplayThatCannotStartGivesTheNoScreenExitCode) {
  struct NoDisplay : pc::Platform {
    bool Start(const char** reason) override {
      *reason = "no terminal";
      return false;
    }
    void Pump(pc::Pc&, int) override {}
  } none;
  fake.pc.platform = &none;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plov::ScreenStart(), plov::kExitNoScreen);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "plovcard: cannot start the screen: no terminal\n");
  fake.pc.platform = &fake.platform;
}

TEST_F(ScreenTest, ScreenStopGivesBackWhatWasThere) {
  fake.pc.video.Set(3, 3, {'Q', 0x4F});
  fake.pc.video.cursorRow = 7;
  pc::VideoBuffer::Screen before = fake.pc.video.cells();
  plov::ScreenStart();
  plov::ShowTitleBanner();
  plov::ScreenStop();
  EXPECT_TRUE(fake.pc.video.cells() == before);
  EXPECT_EQ(fake.pc.video.cursorRow, 7);
}

struct BannerCase {
  const char* name;
  int column;  // interior column of the product name
};

class BannerPlacement : public ScreenTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerPlacement, ProductNameIsCentredInTheBanner) {
  plov::ThePublisher().productName.Set(GetParam().name);
  plov::ScreenStart();
  plov::ShowTitleBanner();
  const pc::VideoBuffer& v = fake.pc.video;
  // The frame spans rows 0-3, columns 23-56; the interior starts at (1, 24).
  EXPECT_EQ(v.Get(0, 23).ch, 0xDA);
  EXPECT_EQ(v.Get(3, 56).ch, 0xD9);
  std::string row1 = v.RowText(1).substr(24, 32);
  std::string expected(32, ' ');
  std::string name = GetParam().name;
  expected.replace(GetParam().column, name.size(), name);
  EXPECT_EQ(row1, expected);
  if (!name.empty()) {
    EXPECT_EQ(v.Get(1, 24 + GetParam().column).attr, 0x1E);
  }
  EXPECT_EQ(v.RowText(2).substr(24, 32), "  Electronic Registration Card  ");
  plov::ScreenStop();
}

INSTANTIATE_TEST_SUITE_P(Names, BannerPlacement,
                         ::testing::Values(BannerCase{"", 0}, BannerCase{"SKYRIFT", 13},
                                           BannerCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 1}));

TEST_F(ScreenTest, ShadowDarkensTwoColumnsRightAndTheRowBelow) {
  plov::ScreenStart();
  plov::ShowTitleBanner();
  const pc::VideoBuffer& v = fake.pc.video;
  // Right of the banner: columns 57-58 from its second row (1) to its last (3).
  EXPECT_EQ(v.Get(0, 57).attr, 0x1B);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(v.Get(r, 57).attr, 0x07) << r;
    EXPECT_EQ(v.Get(r, 58).attr, 0x07) << r;
    EXPECT_EQ(v.Get(r, 58).ch, 0xB0) << "shadows keep the characters";
  }
  EXPECT_EQ(v.Get(1, 59).attr, 0x1B);
  // Below: row 4 from the third column (25) to two past the right edge (58).
  EXPECT_EQ(v.Get(4, 24).attr, 0x1B);
  for (int c = 25; c <= 58; ++c) EXPECT_EQ(v.Get(4, c).attr, 0x07) << c;
  EXPECT_EQ(v.Get(4, 59).attr, 0x1B);
  kit::CloseWindow();
  for (int c = 0; c < 80; ++c) EXPECT_EQ(v.Get(4, c).attr, 0x1B) << "closing puts cells back";
  plov::ScreenStop();
}

TEST_F(ScreenTest, ShadowOffTheScreenEdgeIsClipped) {
  plov::ScreenStart();
  kit::OpenWindow(0, 20, 70, 24, 79, 0, 0x1B, 0x1B);
  kit::SetShadow(true, 7);  // both shadow strips fall outside the screen
  kit::CloseWindow();
  for (int c = 0; c < 80; ++c) EXPECT_EQ(fake.pc.video.Get(24, c).attr, 0x1B);
  plov::ScreenStop();
}

}  // namespace
