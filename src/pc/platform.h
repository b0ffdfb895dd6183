#pragma once
// What backs the virtual PC's screen, keyboard and sleep: the Linux terminal
// in the product, a scripted fake in tests.

namespace pc {

class Pc;

class Platform {
 public:
  virtual ~Platform() = default;

  // Takes over the display and keyboard. On failure returns false with a
  // one-line reason; the caller decides how to end.
  virtual bool Start(const char** reason) {
    (void)reason;
    return true;
  }
  // Gives the display and keyboard back exactly as they were found.
  virtual void Stop() {}

  // Shows the video buffer (only what changed), moves waiting input into the
  // BIOS keyboard, and then, when timeoutMs is not 0 and no key came in,
  // sleeps until input arrives, Wake() is called or the time-out passes
  // (kNoTimeout: none, for a wait that only input or an interrupt can end).
  virtual void Pump(Pc& pc, int timeoutMs) = 0;
  static constexpr int kNoTimeout = -1;

  // Called from any thread when an interrupt has been raised, so that a
  // sleeping Pump returns at once.
  virtual void Wake() {}

  // Drops every key typed so far that the BIOS keyboard has not taken yet.
  virtual void FlushInput() {}

  // Sounds the speaker once (a short beep).
  virtual void Beep() {}
};

}  // namespace pc
