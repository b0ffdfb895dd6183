/*
 * Tests the kit menu: MenuBegin with a box, one MenuItem per entry with optional MenuItemHooks on
 * the item just added, MenuEnd with a look, then MenuRun returns the chosen item's tag or 0 on
 * Escape. The three-item bar built by RunBar checks cursor keys, wrapping, hot keys, discarded
 * early keys, pushed keys, the leave hook and the drawn attributes, and a list menu checks Up and
 * Down. Fake mouse drivers check that MoveMouse turns a cell into pixel coordinates and that a
 * released left button on a bar item chooses it, while pick lists ignore the mouse.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "kit/kit.h"
#include "kit/window_stack.h"
#include "pc/mouse.h"
#include "support/fake_platform.h"

namespace {

using namespace kit::key;

// The two kinds of menu the card shows: a dialog's strip of buttons and a
// form's pick list.
kit::MenuBox ButtonStrip(int items) {
  // One-row box at row 10; item offsets count from its left column, so the item at offset 10
  // starts at screen column 20.
  return {.top = 10,
          .left = 10,
          .bottom = 10,
          .right = 50,
          .frameStyle = 5,
          .frameAttr = 0x1B,
          .textAttr = 0x1E,
          .itemCount = items};
}
constexpr kit::MenuLook kButtonLook{
    .initialTag = 1, .kind = kit::kMenuBar, .itemAttr = 0x1E, .hotKeyAttr = 0x1E, .barAttr = 0x74};
constexpr kit::MenuBox kPickListBox{.top = 5,
                                    .left = 5,
                                    .bottom = 9,
                                    .right = 20,
                                    .frameStyle = 0,
                                    .frameAttr = 0x74,
                                    .textAttr = 0x7E,
                                    .itemCount = 3};
constexpr kit::MenuLook kPickListLook{
    .initialTag = 1, .kind = kit::kMenuList, .itemAttr = 0x74, .hotKeyAttr = 0x74, .barAttr = 0x34};

// Shared with CountLeave, which takes no context; SetUp and each case zero it.
int leaves = 0;
void CountLeave() {
  ++leaves;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { leaves = 0; }
  // A three-item bar like the method choice; the last item has a leave hook.
  int RunBar() {
    kit::MenuBegin(ButtonStrip(3));
    kit::MenuItem(0, 0, "Send", 'S', 1);
    kit::MenuItem(0, 10, "Print", 'P', 2);
    kit::MenuItem(0, 20, "Bypass", 'B', 3);
    kit::MenuItemHooks(nullptr, CountLeave);
    kit::MenuEnd(kButtonLook);
    kit::FlushKeys();
    return kit::MenuRun();
  }
  testing_pc::FakePc fake;
};

struct MenuCase {
  const char* what;
  std::initializer_list<uint16_t> keys;
  int tag;
};

// All cases share one fixture; scriptDone checks that each menu read every scripted key, so none
// spills into the next case.
TEST_F(MenuTest, KeysChooseAsABarShould) {
  const MenuCase cases[] = {
      {"Enter takes the first item", {kEnter}, 1},
      {"Right moves on", {kRight, kEnter}, 2},
      {"Left from the first wraps to the last", {kLeft, kEnter}, 3},
      {"Right from the last wraps to the first", {kEnd, kRight, kEnter}, 1},
      {"End and Home jump", {kEnd, kHome, kRight, kEnter}, 2},
      {"Up and Down do nothing", {kDown, kUp, kDown, kEnter}, 1},
      {"lower-case hot key chooses at once", {0x1970 /* p */}, 2},
      {"upper-case hot key chooses at once", {0x3042 /* B */}, 3},
      {"a letter that is no hot key does nothing", {0x1769 /* i */, kEnter}, 1},
      {"a keypad digit is no cursor key", {0x4F31 /* keypad 1 */, kEnter}, 1},
      {"Escape gives 0", {kRight, kEscape}, 0},
  };
  for (const MenuCase& c : cases) {
    fake.platform.Type(c.keys);
    EXPECT_EQ(RunBar(), c.tag) << c.what;
    EXPECT_TRUE(fake.platform.scriptDone()) << c.what;
  }
}

TEST_F(MenuTest, KeysTypedBeforeTheMenuAppearedAreDiscarded) {
  // Pushed into the keyboard before RunBar, so FlushKeys removes it and Enter takes item 1 rather
  // than Print.
  fake.pc.keyboard.Push(0x1970);  // "p", already waiting
  fake.platform.Type({kEnter});
  EXPECT_EQ(RunBar(), 1);
}

// Only the Bypass item has the leave hook; it counts once whenever the bar moves off that item or
// the menu ends while it is current, by any key.
TEST_F(MenuTest, LeaveHookRunsWhenTheBarLeavesOrEndsOnItsItem) {
  struct {
    const char* what;
    std::initializer_list<uint16_t> keys;
    int leaves;
  } cases[] = {
      {"never on the item", {kEnter}, 0},
      {"chosen with Enter", {kEnd, kEnter}, 1},
      {"passed over", {kEnd, kRight, kEnter}, 1},
      {"hot key of another item while on it", {kEnd, 0x1372 /* r: no such item */, 0x1970}, 1},
      {"its own hot key from elsewhere", {0x3062}, 1},
      {"Escape while on it", {kEnd, kEscape}, 1},
  };
  for (const auto& c : cases) {
    leaves = 0;
    fake.platform.Type(c.keys);
    RunBar();
    EXPECT_EQ(leaves, c.leaves) << c.what;
  }
}

TEST_F(MenuTest, BarAndHotKeysAreDrawnInTheirAttributes) {
  kit::MenuBegin(ButtonStrip(2));
  kit::MenuItem(0, 0, "Send", 'S', 1);
  kit::MenuItem(0, 10, "Print", 'P', 2);
  kit::MenuEnd({.initialTag = 1,
                .kind = kit::kMenuBar,
                .itemAttr = 0x1E,
                .hotKeyAttr = 0x1F,
                .barAttr = 0x74});
  // Column 10 is under the bar on Send, column 20 is Print's hot key letter and column 21 its
  // plain next letter.
  uint8_t barAttr = 0, hotAttr = 0, plainAttr = 0;
  fake.platform.onIdle.push_back([&] {
    barAttr = fake.pc.video.Get(10, 10).attr;
    hotAttr = fake.pc.video.Get(10, 20).attr;
    plainAttr = fake.pc.video.Get(10, 21).attr;
  });
  fake.platform.idleLimit = 1;  // one look, then Escape
  EXPECT_EQ(kit::MenuRun(), 0);
  EXPECT_EQ(barAttr, 0x74);
  EXPECT_EQ(hotAttr, 0x1F);
  EXPECT_EQ(plainAttr, 0x1E);
  EXPECT_EQ(fake.pc.video.Get(10, 10).ch, ' ') << "the menu window is closed";
}

TEST_F(MenuTest, ListMenuMovesWithUpAndDown) {
  fake.platform.Type({kDown, kDown, kUp, kEnter});
  kit::MenuBegin(kPickListBox);
  kit::MenuItem(0, 0, "SVGA", 'S', 1);
  kit::MenuItem(1, 0, "VGA", 'V', 2);
  kit::MenuItem(2, 0, "Unknown", 'U', 3);
  kit::MenuEnd(kPickListLook);
  EXPECT_EQ(kit::MenuRun(), 2);
}

// The pushed Right is read before the typed Enter, so the bar moves to Print and returns 2.
TEST_F(MenuTest, PushedKeyIsReadBeforeTyping) {
  fake.platform.Type({kEnter});
  kit::PushKey(kRight);
  kit::MenuBegin(ButtonStrip(2));
  kit::MenuItem(0, 0, "Send", 'S', 1);
  kit::MenuItem(0, 10, "Print", 'P', 2);
  kit::MenuEnd(kButtonLook);
  EXPECT_EQ(kit::MenuRun(), 2);
}

}  // namespace

namespace {

// A present driver (GetInfo fills type and irq) that records the last pixel position it is given.
struct RecordingMouse : pc::MouseDriver {
  void GetInfo(uint8_t& type, uint8_t& irq) const override {
    type = 4;
    irq = 12;
  }
  void SetPosition(int x, int y) override {
    lastX = x;
    lastY = y;
  }
  int lastX = -1, lastY = -1;
};

TEST(MoveMouse, MovesTheDriversPointerToTheCellWhenOneIsPresent) {
  testing_pc::FakePc fake;
  kit::MoveMouse(3, 4);  // no driver: nothing happens
  RecordingMouse mouse;
  fake.pc.mouse = &mouse;
  kit::MoveMouse(0, 0);
  EXPECT_EQ(mouse.lastX, 0);
  kit::MoveMouse(2, 5);
  // MoveMouse(row, column) uses 8 pixels per cell: column 5 gives x 40, row 2 gives y 16.
  EXPECT_EQ(mouse.lastX, 40);
  EXPECT_EQ(mouse.lastY, 16);
}

}  // namespace

namespace {

// A mouse whose left button is released at scripted cells, one per call,
// and only while the pointer is shown.
struct ClickingMouse : pc::MouseDriver {
  void GetInfo(uint8_t& type, uint8_t& irq) const override {
    type = 4;
    irq = 12;
  }
  void ShowPointer() override {
    shown = true;
    ++shows;
  }
  void HidePointer() override { shown = false; }
  // Cells become pixels at 8 per cell, column to x and row to y; each call takes at most one
  // queued click.
  int Releases(int button, int* x, int* y) override {
    if (!shown || button != 0 || clicks.empty()) return 0;
    *x = clicks.front().second * 8;
    *y = clicks.front().first * 8;
    clicks.pop_front();
    return 1;
  }
  std::deque<std::pair<int, int>> clicks;  // row, column
  bool shown = false;
  int shows = 0;
};

// Installs the clicking mouse on the fake PC for every test of the fixture.
class MenuClickTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    fake.pc.mouse = &mouse;
  }
  ClickingMouse mouse;
};

// A click on Print's first letter returns 2 with no leave hook; one on Bypass's last letter
// returns 3 and runs the hook; clicks off the items are ignored and the keys decide.
TEST_F(MenuClickTest, AClickOnAnItemChoosesItAsItsHotKeyWould) {
  // The bar of RunBar: "Send" at columns 10-13, "Print" 20-24, "Bypass" 30-35, row 10.
  struct {
    const char* what;
    std::vector<std::pair<int, int>> clicks;
    std::initializer_list<uint16_t> keys;
    int tag;
    int leaves;
  } cases[] = {
      {"first letter of an item", {{10, 20}}, {}, 2, 0},
      {"last letter of the last item", {{10, 35}}, {}, 3, 1},
      {"between items: ignored, keys still work", {{10, 16}}, {kEnter}, 1, 0},
      {"another row: ignored", {{11, 20}}, {kRight, kEnter}, 2, 0},
  };
  for (const auto& c : cases) {
    leaves = 0;
    mouse.clicks.assign(c.clicks.begin(), c.clicks.end());
    fake.platform.Type(c.keys);
    EXPECT_EQ(RunBar(), c.tag) << c.what;
    EXPECT_EQ(leaves, c.leaves) << c.what;
    EXPECT_FALSE(mouse.shown) << c.what << ": the pointer is hidden once the menu ends";
  }
  // The four bar runs show the pointer four times in all.
  EXPECT_EQ(mouse.shows, 4);
}

// A list menu never shows the pointer, so the click on VGA is never read and Enter takes the first
// item.
TEST_F(MenuClickTest, PickListsStayWithTheKeyboard) {
  mouse.clicks = {{6, 6}};  // on "VGA"
  fake.platform.Type({kEnter});
  kit::MenuBegin(kPickListBox);
  kit::MenuItem(0, 0, "SVGA", 'S', 1);
  kit::MenuItem(1, 0, "VGA", 'V', 2);
  kit::MenuEnd(kPickListLook);
  EXPECT_EQ(kit::MenuRun(), 1);
  EXPECT_EQ(mouse.shows, 0);
}

}  // namespace
