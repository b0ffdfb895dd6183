#include "plovrecv/log.h"

#include <cstdarg>

#include "posix/journal_stream.h"
#include "util/log.h"

namespace plovrecv {

namespace {

const util::Logger& TheLog() {
  static const util::Logger log("plovrecv", posix::StderrIsJournal());
  return log;
}

}  // namespace

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  TheLog().PrintfV(format, args);
  va_end(args);
}

}  // namespace plovrecv
