#pragma once
// Runs a dialog on the fake PC and keeps the screen, and the windows open
// then, as they stood when the dialog first waited for a key; the keys are
// typed only then.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/video.h"
#include "support/fake_platform.h"
#include "support/screen_picture.h"

namespace testing_pc {

struct DialogRun {
  int result = 0;
  pc::VideoBuffer screen;       // as shown when the first key was awaited
  std::vector<Region> windows;  // open then, the first opened first
  std::string Row(int row) const { return screen.RowText(row); }
  uint8_t Attr(int row, int col) const { return screen.Get(row, col).attr; }
  // A window open then (the first: the dialog's own), or a region of the
  // screen, as a picture.
  std::string Picture(size_t window = 0) const {
    return PictureText(screen, window < windows.size() ? windows[window] : Region{});
  }
  std::string Picture(Region region) const { return PictureText(screen, region); }
  std::string Attrs(Region region) const { return PictureAttrs(screen, region); }
};

inline DialogRun RunDialog(FakePc& fake, const std::function<int()>& dialog,
                           std::vector<FakePlatform::Key> keys) {
  DialogRun run;
  bool seen = false;
  fake.platform.onIdle.push_back([&] {
    if (seen) return;
    seen = true;
    run.screen = fake.pc.video;
    for (int i = 0; i < kit::WindowDepth(); ++i)
      run.windows.push_back(WindowRegion(*kit::WindowAt(i)));
    for (const auto& k : keys) fake.platform.Type(k.code, k.shift);
  });
  run.result = dialog();
  fake.platform.onIdle.pop_back();
  return run;
}

}  // namespace testing_pc
