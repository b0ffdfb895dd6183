/*
 * Each Line call takes one of the minute's kLinesPerMinute places under the mutex. EndMinute
 * reports the overflow and frees the places again.
 */
#include "plovrecv/web/log_throttle.h"

#include "plovrecv/log.h"

namespace plovrecv {

void LogThrottle::Line(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (written_ >= kLinesPerMinute) {
      ++dropped_;
      return;
    }
    ++written_;
  }
  // The log is written after the lock is released, so a slow log never holds up other requests.
  Log("%s", line.c_str());
}

void LogThrottle::EndMinute() {
  uint64_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped = dropped_;
    dropped_ = 0;
    written_ = 0;
  }
  if (dropped > 0) {
    Log("http: %llu more lines about requests left out in the last minute",
        static_cast<unsigned long long>(dropped));
  }
}

}  // namespace plovrecv
