#include "log.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "host/journal_stream.h"

namespace plovmodem {

void Logger::Line(std::string_view text) const {
  if (quiet_) return;
  std::string line;
  // The journal stamps each line with the time and the program itself.
  if (!host::StderrIsJournal()) {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    tm local{};
    ::localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long>(tv.tv_usec / 1000));
    line = std::string("plovmodem ") + stamp + " ";
  }
  line += text;
  line += '\n';
  // One write per line, so that lines from other programs on the same
  // terminal do not cut into it.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace plovmodem
