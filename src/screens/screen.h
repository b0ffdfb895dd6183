#pragma once
// The program's screen: start and stop, the background pattern and the title
// banner that stays up for the whole run.

namespace plov {

// The saved copy of the screen the program found (see pc/scoped.h).
struct SavedScreenState;

void ScreenStart();
void ScreenStop();
void PaintBackground();
void ShowTitleBanner();

}  // namespace plov
