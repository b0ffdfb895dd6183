#pragma once
// The kit's process-wide state, one object per file that keeps it, each
// reached through pc::Scoped<T> (see pc/scoped.h): the window stack, the
// menu and the form being built, the whole-screen saves and the keys pushed
// back. Tests install fresh ones with pc::Scoped<T>.

namespace kit {

struct WindowStack;
struct MenuState;
struct FormState;
struct ScreenState;
struct KeyQueue;

}  // namespace kit
