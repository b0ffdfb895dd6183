#pragma once
// The program's screen: start and stop, the background pattern and the title
// banner that stays up for the whole run.

namespace plov {

// The saved copy of the screen the program found (see pc/scoped.h).
struct SavedScreenState;

// The run's exit codes when the screen cannot be set up.
inline constexpr int kExitNoScreen = 255;    // the display did not start
inline constexpr int kExitNoWorkBuffer = 1;  // the work buffer could not be had

// Starts the display and paints the background: 0, or the exit code the run
// ends with (the display is given back first).
int ScreenStart();
void ScreenStop();
void PaintBackground();
void ShowTitleBanner();

}  // namespace plov
