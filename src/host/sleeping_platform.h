#pragma once
// A platform with no screen and no keyboard: idle sleeps for as long as the
// wait allows or until an interrupt wakes it. Used by programs and benchmarks that run
// the engine without a terminal.

#include <condition_variable>
#include <mutex>

#include "pc/platform.h"

namespace host {

class SleepingPlatform : public pc::Platform {
 public:
  void Pump(pc::Pc& pc, int timeoutMs) override;
  void Wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

}  // namespace host
