#pragma once
// Giving the terminal back when a signal ends the card: the codes that undo
// every mode the card switched on and the terminal modes it found are
// captured beforehand, so that the handler only calls write() and
// tcsetattr(); then the card data file goes and the signal's own default
// action ends the process, so that the parent sees the signal. The PC's
// Ctrl-C and Ctrl-Break (SIGINT, SIGQUIT) end the card the same way while
// their vectors hold the host's own handlers; a handler the system installed
// runs on the main line instead. Window size changes are noted here too.

#include <termios.h>

namespace host {

// The terminal modes to put back (taken before the card changes them).
void SetRescueTerminalModes(const termios& modes);
// Puts the captured terminal modes back (at a normal end).
void RestoreTerminalModes();
// The code that undoes the keyboard mode pushed ("" when none).
void SetRescueKeyModesOff(const char* codes);
const char* RescueKeyModesOff();

// Captures the codes that give the terminal back (from the description in
// use) and installs the signal handlers; again after a mode changes.
void ArmRescue();
// Leaves the signals to their default actions.
void DisarmRescue();

// The descriptor written to wake the main line when a break is raised, or -1.
void SetBreakWakeFd(int fd);

// Notes window size changes from now on; TakeResize is true once after each.
void WatchResize();
bool TakeResize();

}  // namespace host
