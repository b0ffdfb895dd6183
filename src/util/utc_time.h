#pragma once
// Times written as ISO 8601 in UTC.

#include <chrono>
#include <string>

namespace util {

// With milliseconds: 2026-12-12T13:45:00.123Z.
std::string UtcTimestamp(std::chrono::system_clock::time_point time);
std::string UtcTimestamp();  // now

// The day alone: 2026-12-12.
std::string UtcDate(std::chrono::system_clock::time_point time);

}  // namespace util
