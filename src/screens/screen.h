#pragma once
// The program's screen: start and stop, the background pattern and the title
// banner that stays up for the whole run.

namespace plov {

void ScreenStart();
void ScreenStop();
void PaintBackground();
void ShowTitleBanner();

}  // namespace plov
