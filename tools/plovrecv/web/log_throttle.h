#pragma once
// Log lines about page requests, at most kLinesPerMinute a minute: the rest
// are counted and told in one line when the minute is over, so that a flood
// of bad requests cannot flood the log.

#include <cstdint>
#include <mutex>
#include <string>

namespace plovrecv {

class LogThrottle {
 public:
  static constexpr int kLinesPerMinute = 20;

  // Logs line unless this minute's lines are used up.
  void Line(const std::string& line);
  // The minute is over: logs how many lines were left out, if any.
  void EndMinute();

 private:
  std::mutex mutex_;
  int written_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace plovrecv
