/*
 * Starts and stops the program's display, and draws the background and title banner. ScreenStart
 * brings up the display library, keeps a handle to the screen it found in the scoped
 * SavedScreenState, clears four record fields and gets the work buffer. ScreenStop restores that
 * screen from the handle and gives the buffer and the display back.
 */
#include "screens/screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/record.h"
#include "card/work_buffer.h"
#include "kit/kit.h"
#include "pc/scoped_impl.h"

namespace plov {

// The copy of the screen as the program found it, from start to stop.
struct SavedScreenState {
  int handle = 0;
};

namespace {
// The handle lives in whichever SavedScreenState pc::Scoped currently holds, so ScreenStart and
// ScreenStop work on the same one.
int& SavedScreen() {
  return pc::Scoped<SavedScreenState>::Current().handle;
}
}  // namespace

void PaintBackground() {
  kit::SetScreenLines(25);
  kit::FillArea(0, 0, 24, 79, 0xB0, 0x1B);
}

int ScreenStart() {
  if (kit::TcxlInit() != 0) return kExitNoScreen;
  SavedScreen() = kit::SaveScreen();
  kit::MoveMouse(0, 0);
  PaintBackground();
  RegistrationRecord& r = TheRecord();
  r.sex.Clear();
  r.onlineService.Clear();
  r.emailUser.Clear();
  r.emailDomain.Clear();
  // On failure the display is shut down here, before the exit code is returned.
  if (!AllocateWorkBuffer()) {
    kit::TcxlExit();
    std::fputs("An error occurred malloc()ing the wbuf[] buffer!\n", stdout);
    return kExitNoWorkBuffer;
  }
  return 0;
}

void ScreenStop() {
  kit::RestoreScreen(SavedScreen());
  SavedScreen() = 0;
  ReleaseWorkBuffer();
  kit::TcxlExit();
}

void ShowTitleBanner() {
  kit::OpenWindow(kit::kCentreHorizontal, 0, 0, 3, 33, 0, 0x1B, 0x1B);
  kit::SetShadow(true, 7);
  const PublisherInfo& p = ThePublisher();
  int nameLen = static_cast<int>(p.productName.size());
  // Centred in the 33-column window: a 13-character name starts at column (33 - 13) / 2 = 10.
  kit::PrintAt(0, (33 - nameLen) / 2, 0x1E, p.productName.c_str());
  int titleLen = static_cast<int>(std::strlen(p.cardTitle));
  kit::PrintAt(1, (33 - titleLen) / 2, 0x1B, p.cardTitle);
}

}  // namespace plov

template class pc::Scoped<plov::SavedScreenState>;
