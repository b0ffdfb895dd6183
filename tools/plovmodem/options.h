#pragma once
// The command line of plovmodem.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phone_book.h"
#include "util/host_port.h"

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

// args: the command line after the program's name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);
std::string Usage();

// "HOST:PORT" or "[V6ADDR]:PORT" as a number may lead to; nothing unless
// there is a host (an IPv6 one in brackets) and a port of 1..65535.
std::optional<util::HostPort> ParseTcpAddress(std::string_view address);

}  // namespace plovmodem
