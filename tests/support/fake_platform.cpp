#include "support/fake_platform.h"

#include <cstdio>
#include <cstdlib>

#include "pc/key_codes.h"

namespace testing_pc {

void FakePlatform::Type(std::initializer_list<uint16_t> codes) {
  for (uint16_t c : codes) script_.push_back({c, 0});
}

void FakePlatform::Pump(pc::Pc& pc, int timeoutMs) {
  ++pumps;
  // Scripted keys come only while the program waits (idle), as typing does;
  // a poll alone never brings one, so FlushKeys cannot swallow them.
  if (timeoutMs == 0) return;
  if (timeoutMs == kNoTimeout) sleptUntilInput = true;
  if (timeoutMs > longestSleepMs) longestSleepMs = timeoutMs;
  if (!pc.keyboard.Waiting() && !script_.empty()) {
    pc.keyboard.shiftFlags = script_.front().shift;
    pc.keyboard.Push(script_.front().code);
    script_.pop_front();
    return;
  }
  ++idles;
  clock.Advance(1);
  for (auto& hook : onIdle) hook();
  if (idles >= idleLimit && script_.empty() && !pc.keyboard.Waiting()) {
    idles = 0;
    if (++escapesTyped > kEscapesBeforeGivingUp) {
      // The program keeps waiting for keys the test never types: end the
      // test's process instead of spinning for ever.
      std::fputs("FakePlatform: the program still waits for keys after the script ended\n", stderr);
      std::abort();
    }
    pc.keyboard.Push(pc::key::kEscape);
  }
}

}  // namespace testing_pc
