#pragma once
// A program's log on standard error, one line per event:
// "NAME: 2026-12-12T13:45:00.123Z TEXT" with the time in UTC. When standard
// error leads to the system journal, which stamps each line with the time
// and the program itself, the line is TEXT alone. Each line goes out in one
// write, so that lines from several threads never cut into each other, and
// is at most kMaxLine bytes: a longer one is cut there.
//
// Log text often carries bytes from outside (a caller's customer code, a
// server's error message): control bytes, DEL, C1 controls and bytes that are
// not UTF-8 are written as \xNN, so that nothing in a line can move a
// terminal's cursor, start an escape sequence or begin a new line. Valid
// UTF-8 text stays as it is.

#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace util {

class Logger {
 public:
  static constexpr size_t kMaxLine = 511;  // line end included

  // `journal`: standard error is the journal (the host layer tells).
  // `quiet`: write nothing.
  Logger(std::string program, bool journal, bool quiet = false)
      : program_(std::move(program)), journal_(journal), quiet_(quiet) {}

  void Line(std::string_view text) const;
  [[gnu::format(printf, 2, 3)]] void Printf(const char* format, ...) const;
  [[gnu::format(printf, 2, 0)]] void PrintfV(const char* format, va_list args) const;

  // The line written for text at the given time, line end included.
  std::string Compose(std::string_view text, std::chrono::system_clock::time_point time) const;

 private:
  std::string program_;
  bool journal_;
  bool quiet_;
};

// text with the bytes above written as \xNN.
std::string EscapeForLog(std::string_view text);

}  // namespace util
