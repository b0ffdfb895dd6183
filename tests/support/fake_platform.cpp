#include "support/fake_platform.h"

namespace testing_pc {

void FakePlatform::Type(std::initializer_list<uint16_t> codes) {
  for (uint16_t c : codes) script_.push_back({c, 0});
}

void FakePlatform::Pump(pc::Pc& pc, int timeoutMs) {
  ++pumps;
  // Scripted keys come only while the program waits (idle), as typing does;
  // a poll alone never brings one, so FlushKeys cannot swallow them.
  if (timeoutMs <= 0) return;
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
    pc.keyboard.Push(0x011B);
  }
}

}  // namespace testing_pc
