#pragma once
// A headless screen for form and dialog tests: scripted keys, pauses at which
// the test looks at the screen (when the typed keys run out), and row and
// attribute readers.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "card/record.h"
#include "kit/kit.h"
#include "kit/window_stack.h"
#include "support/fake_platform.h"
#include "support/screen_picture.h"

namespace testing_pc {

// The key code of a typed character (scan codes do not matter to forms
// except for Space, which the check-box filter compares whole).
inline uint16_t KeyOf(char c) {
  return c == ' ' ? kit::key::kSpace : static_cast<uint8_t>(c);
}

// Screen positions inside a form's window: row and column 0 are the first
// cell inside its frame.
struct WindowInterior {
  int top;
  int left;
  int R(int row) const { return top + row; }
  int C(int col) const { return left + col; }
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.platform.onIdle.push_back([this] { OnStarved(); });
  }

  void Type(std::initializer_list<uint16_t> codes) { fake.platform.Type(codes); }
  void TypeText(std::string_view text) {
    for (char c : text) fake.platform.Type(KeyOf(c));
  }
  // Runs when the keys typed so far have all been read and the program waits
  // for another; the check may type more.
  void AtPause(std::function<void()> check) { pauses.push_back(std::move(check)); }

  std::string Row(int row) const { return fake.pc.video.RowText(row); }
  std::string Text(int row, int col, int count) const {
    return Row(row).substr(static_cast<size_t>(col), static_cast<size_t>(count));
  }
  uint8_t Attr(int row, int col) const { return fake.pc.video.Get(row, col).attr; }
  // A region of the screen as a picture.
  std::string Picture(Region region) const { return PictureText(fake.pc.video, region); }
  std::string Attrs(Region region) const { return PictureAttrs(fake.pc.video, region); }
  int CursorRow() const { return fake.pc.video.cursorRow; }
  int CursorCol() const { return fake.pc.video.cursorCol; }

  FakePc fake;

 private:
  void OnStarved() {
    if (!fake.platform.scriptDone()) return;
    if (!pauses.empty()) {
      auto check = std::move(pauses.front());
      pauses.pop_front();
      starved = 0;
      check();
      return;
    }
    if (++starved > 50) throw std::runtime_error("the program still waits for a key");
  }

  std::deque<std::function<void()>> pauses;
  int starved = 0;
};

}  // namespace testing_pc
