#pragma once
// Waiting on a condition instead of sleeping and hoping: polls ready()
// until it holds or the time runs out.

#include <chrono>
#include <thread>

namespace testing_pc {

// True as soon as ready() holds; false when it still does not after
// timeoutMs (it is asked once more at the end).
template <typename Ready>
bool WaitUntil(Ready&& ready, int timeoutMs, int pollMs = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return true;
}

}  // namespace testing_pc
