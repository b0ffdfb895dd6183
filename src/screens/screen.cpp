#include "screens/screen.h"

#include <cstring>

#include "card/record.h"
#include "kit/kit.h"

namespace plov {

namespace {
// The copy of the screen as the program found it, from start to stop.
int savedScreen = 0;
}  // namespace

void PaintBackground() {
  kit::SetScreenLines(25);
  kit::FillArea(0, 0, 24, 79, 0xB0, 0x1B);
}

void ScreenStart() {
  kit::TcxlInit();
  savedScreen = kit::SaveScreen();
  kit::MoveMouse(0, 0);
  PaintBackground();
  RegistrationRecord& r = TheRecord();
  r.sex.Clear();
  r.onlineService.Clear();
  r.emailUser.Clear();
  r.emailDomain.Clear();
}

void ScreenStop() {
  kit::RestoreScreen(savedScreen);
  savedScreen = 0;
  kit::TcxlExit();
}

void ShowTitleBanner() {
  kit::OpenWindow(kit::kCentreHorizontal, 0, 0, 3, 33, 0, 0x1B, 0x1B);
  kit::SetShadow(true, 7);
  const PublisherInfo& p = ThePublisher();
  int nameLen = static_cast<int>(p.productName.size());
  kit::PrintAt(0, (33 - nameLen) / 2, 0x1E, p.productName.c_str());
  int titleLen = static_cast<int>(std::strlen(p.cardTitle));
  kit::PrintAt(1, (33 - titleLen) / 2, 0x1B, p.cardTitle);
}

}  // namespace plov
