#include "options.h"

#include <getopt.h>

#include <charconv>

namespace plovmodem {

namespace {

bool ParseUnsigned(const std::string& text, unsigned low, unsigned high, unsigned& value) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  value = v;
  return true;
}

// Why text is not a destination (HOST:PORT or busy); empty when it is one.
std::string ParseDestination(const std::string& text, Destination& destination) {
  if (text == "busy" || text == "BUSY") {
    destination = Destination{Destination::Kind::kBusy, ""};
    return {};
  }
  if (!ParseTcpAddress(text)) {
    const auto colon = text.rfind(':');
    const std::string digits = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (!digits.empty() && digits.size() <= 12 &&
        digits.find_first_not_of("0123456789") == std::string::npos &&
        !util::ParsePort(digits, 1)) {
      return "port " + digits + " is out of range (1-65535)";
    }
    if (auto split = util::SplitHostPort(text)) {
      if (std::string hint = util::Ipv6BracketsError(*split); !hint.empty()) return hint;
    }
    return "want HOST:PORT or busy";
  }
  destination = Destination{Destination::Kind::kTcp, text};
  return {};
}

}  // namespace

std::optional<util::HostPort> ParseTcpAddress(std::string_view address) {
  auto split = util::SplitHostPort(address);
  if (!split || split->host.empty() || !util::ParsePort(split->port, 1)) return std::nullopt;
  // An IPv6 address needs its brackets.
  if (!split->bracketed && split->host.find(':') != std::string::npos) return std::nullopt;
  return split;
}

std::string Usage() {
  return "usage: plovmodem (--link PATH | --listen-serial DEV [--baud N])\n"
         "                 [--dial NUMBER=HOST:PORT|busy]... [--default HOST:PORT|busy]\n"
         "                 [--connect-speed N] [--quiet]\n"
         "       plovmodem --help | --version\n"
         "\n"
         "  --link PATH           create a pseudo-terminal and a symlink PATH to it; a\n"
         "                        symlink there is replaced only when its target is gone\n"
         "  --listen-serial DEV   serve a real serial line instead (8N1, no flow control)\n"
         "  --baud N              speed of that serial line (default 2400; not used\n"
         "                        with --link)\n"
         "  --dial NUMBER=ADDR    dialling NUMBER connects to ADDR (HOST:PORT), or answers\n"
         "                        BUSY when ADDR is the word busy; repeatable\n"
         "  --default ADDR        where every other number leads (default: NO CARRIER)\n"
         "  --connect-speed N     speed reported in CONNECT (default 2400); a serial\n"
         "                        line stays at --baud whatever CONNECT says\n"
         "  --quiet               no log on stderr\n"
         "  --help, --version     print this text or the version and end\n"
         "\n"
         "A number matches by its digits: first all of them, then the digits after the\n"
         "last comma (an outside-line prefix), then the default.\n";
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options options;
  auto failed = [&parsed](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  // getopt_long wants a C command line of its own: copies, with a name first.
  std::vector<std::string> words{"plovmodem"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  enum { kLink = 256, kListenSerial, kBaud, kDial, kDefault, kConnectSpeed, kQuiet, kVersion };
  static const option kLong[] = {{"link", required_argument, nullptr, kLink},
                                 {"listen-serial", required_argument, nullptr, kListenSerial},
                                 {"baud", required_argument, nullptr, kBaud},
                                 {"dial", required_argument, nullptr, kDial},
                                 {"default", required_argument, nullptr, kDefault},
                                 {"connect-speed", required_argument, nullptr, kConnectSpeed},
                                 {"quiet", no_argument, nullptr, kQuiet},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};
  // "-": other words come back in order as 1, so that the first mistake is
  // the one named; ":": a missing value comes back as ':'. optind 0 starts
  // getopt afresh, whatever an earlier parse left.
  opterr = 0;
  optind = 0;
  bool baudGiven = false;
  for (;;) {
    const int at = optind == 0 ? 1 : optind;  // the word being read
    const int c = getopt_long(argc, argv.data(), "-:h", kLong, nullptr);
    if (c == -1) {
      // Only "--" ends the options early; plovmodem takes no other words.
      if (at < argc) return failed("unknown option " + words[static_cast<size_t>(at)]);
      break;
    }
    const std::string word = words[static_cast<size_t>(at)];
    const std::string value = optarg != nullptr ? optarg : "";
    switch (c) {
      case 'h':
        parsed.help = true;
        return parsed;
      case kVersion:
        parsed.version = true;
        return parsed;
      case kQuiet:
        options.quiet = true;
        break;
      case kLink:
        if (value.empty()) return failed("--link needs a path");
        options.linkPath = value;
        break;
      case kListenSerial:
        if (value.empty()) return failed("--listen-serial needs a device");
        options.serialDevice = value;
        break;
      case kBaud:
        baudGiven = true;
        if (!ParseUnsigned(value, 50, 4000000, options.serialBaud)) {
          return failed("--baud " + value + ": not a line speed");
        }
        break;
      case kConnectSpeed:
        if (!ParseUnsigned(value, 1, 1000000, options.connectSpeed)) {
          return failed("--connect-speed " + value + ": not a speed");
        }
        break;
      case kDial: {
        const auto equals = value.find('=');
        if (equals == std::string::npos)
          return failed("--dial " + value + ": want NUMBER=HOST:PORT");
        const std::string number = value.substr(0, equals);
        if (PhoneBook::Digits(number).empty()) {
          return failed("--dial " + value + ": the number has no digits");
        }
        Destination destination;
        if (auto why = ParseDestination(value.substr(equals + 1), destination); !why.empty()) {
          return failed("--dial " + value + ": " + why +
                        (why.starts_with("want") ? " after '='" : ""));
        }
        options.dial.emplace_back(number, destination);
        break;
      }
      case kDefault: {
        Destination destination;
        if (auto why = ParseDestination(value, destination); !why.empty()) {
          return failed("--default " + value + ": " + why);
        }
        options.defaultDestination = destination;
        break;
      }
      case ':':
        return failed(word + " needs a value");
      case 1:  // a word that is no option
      default:
        return failed("unknown option " + word);
    }
  }
  if (options.linkPath.empty() == options.serialDevice.empty()) {
    return failed("give either --link PATH or --listen-serial DEV");
  }
  if (baudGiven && !options.linkPath.empty()) {
    parsed.warnings.push_back(
        "--baud is ignored with --link (a pseudo-terminal has no line speed)");
  }
  parsed.options = std::move(options);
  return parsed;
}

}  // namespace plovmodem
