/*
 * Keeps a token bucket per address. Allow refills the bucket by the time elapsed, then spends one
 * try or refuses it and counts the refusal. Wrong counts bad tokens, and TakeSummary turns both
 * counts into one line and zeroes them.
 */
#include "plovrecv/web/login_limiter.h"

#include <algorithm>

namespace plovrecv {

bool LoginLimiter::Allow(std::string_view address, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = buckets_.find(std::string(address));
  if (it == buckets_.end()) {
    if (buckets_.size() >= kMaxAddresses) {
      // A full bucket says nothing: forget those first, else the whole table.
      std::erase_if(buckets_, [&](const auto& entry) {
        const Bucket& b = entry.second;
        return b.tokens + std::chrono::duration<double>(now - b.updated).count() * kPerSecond >=
               kBurst;
      });
      // The whole table is cleared only when every bucket is still draining, which keeps it at
      // kMaxAddresses.
      if (buckets_.size() >= kMaxAddresses) buckets_.clear();
    }
    it = buckets_.emplace(std::string(address), Bucket{kBurst, now}).first;
  }
  Bucket& bucket = it->second;
  double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
  // A clock that went backwards adds nothing, and the refill stops at kBurst. Example: 2 tokens
  // and 0.5 s later give 2 + 2.5 = 4.5.
  bucket.tokens = std::min(kBurst, bucket.tokens + std::max(0.0, elapsed) * kPerSecond);
  bucket.updated = now;
  // With fewer than one token the try is refused without spending anything, so waiting 0.2 s earns
  // the next try.
  if (bucket.tokens < 1) {
    ++refused_;
    return false;
  }
  bucket.tokens -= 1;
  return true;
}

void LoginLimiter::Wrong() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++wrong_;
}

std::string LoginLimiter::TakeSummary() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (refused_ == 0 && wrong_ == 0) return {};
  std::string line = "http: login: " + std::to_string(wrong_) + " wrong tries and " +
                     std::to_string(refused_) + " refused as too many in the last minute";
  refused_ = 0;
  wrong_ = 0;
  return line;
}

}  // namespace plovrecv
