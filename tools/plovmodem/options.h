#pragma once
// The command line of plovmodem.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "phone_book.h"

namespace plovmodem {

struct Options {
  std::string linkPath;      // --link: symlink to the pseudo-terminal's slave side
  std::string serialDevice;  // --listen-serial: a real serial line instead
  unsigned serialBaud = 2400;
  std::vector<std::pair<std::string, Destination>> dial;  // --dial NUMBER=HOST:PORT|busy
  std::optional<Destination> defaultDestination;          // --default HOST:PORT|busy
  unsigned connectSpeed = 2400;
  bool quiet = false;
};

struct ParsedOptions {
  std::optional<Options> options;     // set when the command line was good
  bool help = false;                  // --help was asked for
  bool version = false;               // --version was asked for
  std::string error;                  // otherwise, what was wrong
  std::vector<std::string> warnings;  // options given but of no effect
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);
std::string Usage();

// Splits "HOST:PORT" or "[V6ADDR]:PORT"; false unless there is a host and a
// port of 1..65535.
bool SplitHostPort(const std::string& address, std::string& host, std::string& port);

}  // namespace plovmodem
