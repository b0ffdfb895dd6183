#pragma once
// Tries of the login form, limited per address: a bucket of kBurst tries
// that refills at kPerSecond. What was refused and what was wrong is counted
// and told once a minute, not once a try.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plovrecv {

class LoginLimiter {
 public:
  static constexpr double kPerSecond = 5;
  static constexpr double kBurst = 10;
  static constexpr size_t kMaxAddresses = 4096;  // the table's bound

  using Clock = std::chrono::steady_clock;

  // Whether a try from address may go on now; a refusal is counted.
  bool Allow(std::string_view address, Clock::time_point now = Clock::now());
  // Counts a try that gave the wrong token.
  void Wrong();
  // The minute's line ("" when nothing happened), counters started again.
  std::string TakeSummary();

 private:
  struct Bucket {
    double tokens = kBurst;
    Clock::time_point updated;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  uint64_t refused_ = 0;
  uint64_t wrong_ = 0;
};

}  // namespace plovrecv
