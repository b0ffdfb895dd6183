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

// Why text is not a destination (HOST:PORT or busy); empty when it is one.
std::string ParseDestination(const std::string& text, Destination& destination) {
  if (text == "busy" || text == "BUSY") {
    destination = Destination{Destination::Kind::kBusy, ""};
    return {};
  }
  std::string host, port;
  if (!SplitHostPort(text, host, port)) {
    const auto colon = text.rfind(':');
    const std::string digits = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (!digits.empty() && digits.size() <= 12 &&
        digits.find_first_not_of("0123456789") == std::string::npos) {
      unsigned number = 0;
      if (!ParseUnsigned(digits, 1, 65535, number)) {
        return "port " + digits + " is out of range (1-65535)";
      }
    }
    return "want HOST:PORT or busy";
  }
  destination = Destination{Destination::Kind::kTcp, text};
  return {};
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
  bool baudGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      return parsed;
    }
    if (arg == "--version") {
      parsed.version = true;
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
      baudGiven = true;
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
      if (auto why = ParseDestination(value.substr(equals + 1), destination); !why.empty()) {
        return failed("--dial " + value + ": " + why +
                      (why.starts_with("want") ? " after '='" : ""));
      }
      options.dial.emplace_back(number, destination);
    } else {  // --default
      Destination destination;
      if (auto why = ParseDestination(value, destination); !why.empty()) {
        return failed("--default " + value + ": " + why);
      }
      options.defaultDestination = destination;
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
