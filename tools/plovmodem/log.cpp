#include "log.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace plovmodem {

void Logger::Line(std::string_view text) const {
  if (quiet_) return;
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  tm local{};
  ::localtime_r(&tv.tv_sec, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<long>(tv.tv_usec / 1000));
  // One write per line, so that lines from other programs on the same
  // terminal do not cut into it.
  std::string line = std::string("plovmodem ") + stamp + " " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace plovmodem
