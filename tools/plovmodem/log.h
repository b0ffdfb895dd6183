#pragma once
// The emulator's log on stderr: one line per event, with the time of day
// (left to the journal when stderr leads there).

#include <string_view>

namespace plovmodem {

class Logger {
 public:
  explicit Logger(bool quiet) : quiet_(quiet) {}
  void Line(std::string_view text) const;

 private:
  bool quiet_;
};

}  // namespace plovmodem
