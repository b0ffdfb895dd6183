/*
 * Pump blocks on the condition variable until Wake sets woken_ or the timeout runs out; a zero
 * timeout returns at once, and every Pump clears the flag.
 */
#include "host/sleeping_platform.h"

#include <chrono>

namespace host {

void SleepingPlatform::Pump(pc::Pc&, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (timeoutMs == kNoTimeout) {
    cv_.wait(lock, [this] { return woken_; });
  } else if (timeoutMs > 0 && !woken_) {
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return woken_; });
  }
  woken_ = false;
}

void SleepingPlatform::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  cv_.notify_one();
}

}  // namespace host
