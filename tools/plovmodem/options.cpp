#include "options.h"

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

bool ParseDestination(const std::string& text, Destination& destination) {
  if (text == "busy" || text == "BUSY") {
    destination = Destination{Destination::Kind::kBusy, ""};
    return true;
  }
  std::string host, port;
  if (!SplitHostPort(text, host, port)) return false;
  destination = Destination{Destination::Kind::kTcp, text};
  return true;
}

}  // namespace

bool SplitHostPort(const std::string& address, std::string& host, std::string& port) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  unsigned number = 0;
  return !host.empty() && ParseUnsigned(port, 1, 65535, number);
}

std::string Usage() {
  return "usage: plovmodem (--link PATH | --listen-serial DEV [--baud N])\n"
         "                 --dial NUMBER=HOST:PORT ... [--default HOST:PORT]\n"
         "                 [--connect-speed N] [--quiet]\n"
         "\n"
         "  --link PATH           create a pseudo-terminal and a symlink PATH to it\n"
         "  --listen-serial DEV   serve a real serial line instead (8N1, no flow control)\n"
         "  --baud N              speed of that serial line (default 2400)\n"
         "  --dial NUMBER=ADDR    dialling NUMBER connects to ADDR (HOST:PORT), or answers\n"
         "                        BUSY when ADDR is the word busy; repeatable\n"
         "  --default ADDR        where every other number leads (default: NO CARRIER)\n"
         "  --connect-speed N     speed reported in CONNECT (default 2400); a serial\n"
         "                        line stays at --baud whatever CONNECT says\n"
         "  --quiet               no log on stderr\n"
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
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      return parsed;
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    const bool takesValue = arg == "--link" || arg == "--listen-serial" || arg == "--baud" ||
                            arg == "--dial" || arg == "--default" || arg == "--connect-speed";
    if (!takesValue) return failed("unknown option " + arg);
    if (i + 1 >= args.size()) return failed(arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--link") {
      if (value.empty()) return failed("--link needs a path");
      options.linkPath = value;
    } else if (arg == "--listen-serial") {
      if (value.empty()) return failed("--listen-serial needs a device");
      options.serialDevice = value;
    } else if (arg == "--baud") {
      if (!ParseUnsigned(value, 50, 4000000, options.serialBaud)) {
        return failed("--baud " + value + ": not a line speed");
      }
    } else if (arg == "--connect-speed") {
      if (!ParseUnsigned(value, 1, 1000000, options.connectSpeed)) {
        return failed("--connect-speed " + value + ": not a speed");
      }
    } else if (arg == "--dial") {
      const auto equals = value.find('=');
      Destination destination;
      if (equals == std::string::npos) return failed("--dial " + value + ": want NUMBER=HOST:PORT");
      const std::string number = value.substr(0, equals);
      if (PhoneBook::Digits(number).empty()) {
        return failed("--dial " + value + ": the number has no digits");
      }
      if (!ParseDestination(value.substr(equals + 1), destination)) {
        return failed("--dial " + value + ": want HOST:PORT or busy after '='");
      }
      options.dial.emplace_back(number, destination);
    } else {  // --default
      Destination destination;
      if (!ParseDestination(value, destination)) {
        return failed("--default " + value + ": want HOST:PORT or busy");
      }
      options.defaultDestination = destination;
    }
  }
  if (options.linkPath.empty() == options.serialDevice.empty()) {
    return failed("give either --link PATH or --listen-serial DEV");
  }
  parsed.options = std::move(options);
  return parsed;
}

}  // namespace plovmodem
