#pragma once
// A scripted stand-in for the terminal: keys arrive one per idle (so a
// dialog's FlushKeys cannot swallow keys "typed" after it appeared), the BIOS
// clock moves one tick per idle that brings no key, and hooks let fake devices act on idle.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

#include "pc/clock.h"
#include "pc/pc.h"
#include "pc/platform.h"
#include "support/test_dos_files.h"

namespace testing_pc {

class FakePlatform : public pc::Platform {
 public:
  // A scripted key; shift is the shift-flags byte while the key is read.
  struct Key {
    uint16_t code;
    uint8_t shift = 0;
  };

  void Pump(pc::Pc& pc, int timeoutMs) override;
  void Beep() override { ++beeps; }

  // Keys typed later, one delivered per idle once the keyboard queue is empty.
  void Type(std::initializer_list<uint16_t> codes);
  void Type(uint16_t code, uint8_t shift = 0) { script_.push_back({code, shift}); }
  bool scriptDone() const { return script_.empty(); }

  pc::ManualClock clock;
  // Run on every pump that sleeps (after the clock has moved).
  std::vector<std::function<void()>> onIdle;
  int pumps = 0;
  int beeps = 0;
  int idles = 0;
  int longestSleepMs = 0;        // the longest sleep with a time-out an idle allowed
  bool sleptUntilInput = false;  // an idle slept with no time-out
  // Safety net for tests: after this many idles with nothing left to type,
  // Escape is typed so that a test that waits wrongly ends instead of hanging.
  int idleLimit = 1000000;
  // After this many such Escapes the test process ends with a message.
  static constexpr int kEscapesBeforeGivingUp = 20;
  int escapesTyped = 0;

 private:
  std::deque<Key> script_;
};

// A Pc wired to a FakePlatform and installed as the process-wide one.
class FakePc {
 public:
  FakePc() : scoped_(pc) {
    pc.platform = &platform;
    pc.clock = &platform.clock;
    pc.files = &TestDosFiles();
  }
  pc::Pc pc;
  FakePlatform platform;

 private:
  pc::ScopedPc scoped_;
};

}  // namespace testing_pc
