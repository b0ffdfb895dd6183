/*
 * Reads plovmodem's command line and writes its help, both from one table of option specs.
 * OptionTable builds closures bound to a ParsedOptions, an Options and a baudGiven flag.
 * ParseOptions turns that table into getopt_long entries and passes each value to its spec's read,
 * while Usage walks the same table only for names and help text. Destinations (HOST:PORT or busy)
 * go through ParseDestination, which uses ParseTcpAddress and, on a refusal, works out a reason.
 * After the loop, ParseOptions requires exactly one of --link and --listen-serial.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <functional>

namespace plovmodem {

namespace {

// The whole text must be digits: from_chars takes no sign or blank for an unsigned type, and a
// number too large for unsigned fails with result_out_of_range. On failure value is left as it
// was. Example: "2400" with 50..4000000 gives true; "2400x" stops before the end and gives false.
bool ParseUnsigned(const std::string& text, unsigned low, unsigned high, unsigned& value) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  value = v;
  return true;
}

// Why text is not a destination (HOST:PORT or busy); empty when it is one.
std::string ParseDestination(const std::string& text, Destination& destination) {
  // Only these two spellings mean busy; "Busy" goes on to the address check and is refused there.
  if (text == "busy" || text == "BUSY") {
    destination = Destination{Destination::Kind::kBusy, ""};
    return {};
  }
  // The address was refused, so this block works out the most precise reason it can.
  if (!ParseTcpAddress(text)) {
    const auto colon = text.rfind(':');
    const std::string digits = colon == std::string::npos ? "" : text.substr(colon + 1);
    // A plain decimal port, such as "70000" in "host:70000", fails ParsePort and is named with its
    // range; an empty port such as "host:" falls through to the general message.
    if (!digits.empty() && digits.size() <= 12 &&
        digits.find_first_not_of("0123456789") == std::string::npos &&
        !util::ParsePort(digits, 1)) {
      return "port " + digits + " is out of range (1-65535)";
    }
    // When host and port still split apart, util's hint about IPv6 brackets comes before the
    // general message.
    if (auto split = util::SplitHostPort(text)) {
      if (std::string hint = util::Ipv6BracketsError(*split); !hint.empty()) return hint;
    }
    return "want HOST:PORT or busy";
  }
  // The text itself is kept, not the parsed host and port.
  destination = Destination{Destination::Kind::kTcp, text};
  return {};
}

}  // namespace

std::optional<util::HostPort> ParseTcpAddress(std::string_view address) {
  auto split = util::SplitHostPort(address);
  // The 1 given to ParsePort keeps port 0 out, matching the 1..65535 in the header.
  if (!split || split->host.empty() || !util::ParsePort(split->port, 1)) return std::nullopt;
  // An IPv6 address needs its brackets.
  if (!split->bracketed && split->host.find(':') != std::string::npos) return std::nullopt;
  return split;
}

namespace {

// Each option once: its getopt_long entry, its help line and its reading.
struct OptionSpec {
  // The long option's name, used both for getopt_long and for "--name" in the help.
  const char* name;
  const char* value;  // the value's name in the help; nullptr for a flag
  const char* help;   // the help's text, '\n' between lines; nullptr keeps it out
  // Reads the option's value; false stops the reading (parsed says why).
  std::function<bool(const std::string& value)> read;
  const char* shown = nullptr;  // the help's left column when not "--name VALUE"
  // Zero means long only; otherwise getopt_long returns this character, which must also appear in
  // the short-option string given to it.
  char shortName = 0;
};

// Help text starts in this column; a head that is already this long or longer gets just one space
// after it.
constexpr size_t kHelpColumn = 24;

// Every reader captures parsed, options and baudGiven by reference, so those must outlive the
// returned table.
std::vector<OptionSpec> OptionTable(ParsedOptions& parsed, Options& options, bool& baudGiven) {
  // Stores the message and returns false, so a reader can end with "return failed(...)" or "||
  // failed(...)".
  auto failed = [&parsed](std::string message) {
    parsed.error = std::move(message);
    return false;
  };
  // Builds a reader that refuses an empty value, such as "--link=", and otherwise stores the value
  // in out.
  auto text = [failed](std::string& out, std::string message) {
    return [&out, failed, message](const std::string& value) {
      if (value.empty()) return failed(message);
      out = value;
      return true;
    };
  };
  auto speed = [failed](std::string name, unsigned low, unsigned high, unsigned& out,
                        std::string what) {
    return [name, low, high, &out, failed, what](const std::string& value) {
      // Example: "--baud 10" is below 50 and gives the error "--baud 10: not a line speed".
      return ParseUnsigned(value, low, high, out) || failed(name + " " + value + ": " + what);
    };
  };
  auto dial = [&options, failed](const std::string& value) {
    // The split is at the first '=', so everything after it must form the whole destination.
    const auto equals = value.find('=');
    if (equals == std::string::npos) return failed("--dial " + value + ": want NUMBER=HOST:PORT");
    const std::string number = value.substr(0, equals);
    // This is the same rule under which PhoneBook::Add returns false: "--dial ()=x:1" has no
    // dialling digit.
    if (PhoneBook::Digits(number).empty()) {
      return failed("--dial " + value + ": the number has no digits");
    }
    Destination destination;
    if (auto why = ParseDestination(value.substr(equals + 1), destination); !why.empty()) {
      // Only the general "want HOST:PORT or busy" gets the suffix, giving "--dial 1=x: want
      // HOST:PORT or busy after '='".
      return failed("--dial " + value + ": " + why + (why.starts_with("want") ? " after '='" : ""));
    }
    // Entries stay in the order given, and a repeated number is kept as a second entry.
    options.dial.emplace_back(number, destination);
    return true;
  };
  auto defaultTo = [&options, failed](const std::string& value) {
    Destination destination;
    if (auto why = ParseDestination(value, destination); !why.empty()) {
      return failed("--default " + value + ": " + why);
    }
    // A later --default replaces an earlier one.
    options.defaultDestination = destination;
    return true;
  };
  auto baud = speed("--baud", 50, 4000000, options.serialBaud, "not a line speed");
  // Stops the reading, parsed saying that this was asked for.
  auto ask = [](bool& asked) {
    return [&asked](const std::string&) {
      asked = true;
      return false;
    };
  };
  return {
      {"link", "PATH",
       "create a pseudo-terminal and a symlink PATH to it; a\n"
       "symlink there is replaced only when its target is gone",
       text(options.linkPath, "--link needs a path")},
      {"listen-serial", "DEV", "serve a real serial line instead (8N1, no flow control)",
       text(options.serialDevice, "--listen-serial needs a device")},
      {"baud", "N",
       "speed of that serial line (default 2400; not used\n"
       "with --link)",
       [&baudGiven, baud](const std::string& value) {
         // This is recorded before the value is checked, so that ParseOptions can warn when --baud
         // comes with --link.
         baudGiven = true;
         return baud(value);
       }},
      {"dial", "NUMBER=ADDR",
       "dialling NUMBER connects to ADDR (HOST:PORT), or answers\n"
       "BUSY when ADDR is the word busy; repeatable",
       dial},
      {"default", "ADDR", "where every other number leads (default: NO CARRIER)", defaultTo},
      {"connect-speed", "N",
       "speed reported in CONNECT (default 2400); a serial\n"
       "line stays at --baud whatever CONNECT says",
       speed("--connect-speed", 1, 1000000, options.connectSpeed, "not a speed")},
      {"quiet", nullptr, "no log on stderr",
       [&options](const std::string&) {
         options.quiet = true;
         return true;
       }},
      {"help", nullptr, "print this text or the version and end", ask(parsed.help),
       "--help, --version", 'h'},
      {"version", nullptr, nullptr, ask(parsed.version)},
  };
}

}  // namespace

// The table is built with throwaway state only for its names and help; none of its readers run
// here.
std::string Usage() {
  ParsedOptions parsed;
  Options options;
  bool baudGiven = false;
  std::string lines;
  for (const OptionSpec& declared : OptionTable(parsed, options, baudGiven)) {
    if (declared.help == nullptr) continue;
    std::string head = declared.shown != nullptr
                           ? std::string("  ") + declared.shown
                           : std::string("  --") + declared.name +
                                 (declared.value != nullptr ? " " : "") +
                                 (declared.value != nullptr ? declared.value : "");
    // Example: "  --dial NUMBER=ADDR" is 20 characters and is padded to 24, so its help starts in
    // the common column.
    head.resize(std::max(head.size() + 1, kHelpColumn), ' ');
    std::string_view help = declared.help;
    // The loop runs at least once, so an option with empty help still prints its head; each
    // '\n'-separated piece after the first goes on its own line, indented to the column.
    for (bool first = true; first || !help.empty(); first = false) {
      const size_t end = std::min(help.find('\n'), help.size());
      lines += (first ? head : std::string(kHelpColumn, ' '));
      lines.append(help.substr(0, end));
      lines += '\n';
      // The min stops at the end of the text when the last piece has no '\n' after it.
      help.remove_prefix(std::min(end + 1, help.size()));
    }
  }
  return "usage: plovmodem (--link PATH | --listen-serial DEV [--baud N])\n"
         "                 [--dial NUMBER=HOST:PORT|busy]... [--default HOST:PORT|busy]\n"
         "                 [--connect-speed N] [--quiet]\n"
         "       plovmodem --help | --version\n"
         "\n" +
         lines +
         "\n"
         "A number matches by its digits: first all of them, then the digits after the\n"
         "last comma (an outside-line prefix), then the default.\n";
}

// ParseOptions returns with options unset whenever error is set or help or version was asked for.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options options;
  bool baudGiven = false;
  const std::vector<OptionSpec> table = OptionTable(parsed, options, baudGiven);
  // getopt_long wants a C command line of its own: copies, with a name first.
  std::vector<std::string> words{"plovmodem"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  std::vector<option> entries;
  // A long-only option gets 256 plus its index ("link" at index 0 gives 256), which is above any
  // char and cannot clash with 1, ':' or a short name.
  auto code = [&table](size_t i) {
    return table[i].shortName != 0 ? table[i].shortName : 256 + static_cast<int>(i);
  };
  for (size_t i = 0; i < table.size(); ++i) {
    entries.push_back({table[i].name, table[i].value != nullptr ? required_argument : no_argument,
                       nullptr, code(i)});
  }
  entries.push_back({nullptr, 0, nullptr, 0});
  // "-": other words come back in order as 1, so that the first mistake is
  // the one named; ":": a missing value comes back as ':'. optind 0 starts
  // getopt afresh, whatever an earlier parse left.
  opterr = 0;
  optind = 0;
  for (;;) {
    // optind still names the word this call is about to read; after the optind = 0 restart that is
    // word 1.
    const int at = optind == 0 ? 1 : optind;  // the word being read
    const int c = getopt_long(argc, argv.data(), "-:h", entries.data(), nullptr);
    if (c == -1) {
      // Only "--" ends the options early; plovmodem takes no other words.
      if (at < argc) {
        parsed.error = "unknown option " + words[static_cast<size_t>(at)];
        return parsed;
      }
      break;
    }
    const std::string word = words[static_cast<size_t>(at)];
    // Example: "--baud" as the last word gives "--baud needs a value".
    if (c == ':') {
      parsed.error = word + " needs a value";
      return parsed;
    }
    size_t i = 0;
    while (i < table.size() && code(i) != c) ++i;
    if (i == table.size()) {  // a word that is no option, or an unknown one
      parsed.error = "unknown option " + word;
      return parsed;
    }
    // A flag has no optarg and gets "". A false result leaves either an error or a help or version
    // request in parsed.
    if (!table[i].read(optarg != nullptr ? optarg : "")) return parsed;
  }
  // text() refuses empty values, so an empty string means the option was not given; giving both or
  // neither is an error.
  if (options.linkPath.empty() == options.serialDevice.empty()) {
    parsed.error = "give either --link PATH or --listen-serial DEV";
    return parsed;
  }
  // This is only a warning: the parse still succeeds.
  if (baudGiven && !options.linkPath.empty()) {
    parsed.warnings.push_back(
        "--baud is ignored with --link (a pseudo-terminal has no line speed)");
  }
  parsed.options = std::move(options);
  return parsed;
}

}  // namespace plovmodem
