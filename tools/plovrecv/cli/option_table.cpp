/*
 * Turns an OptionTable into getopt_long's long-option array and short-option string. It runs
 * getopt_long and maps each code it returns back to its OptionSpec, whose reader it then calls. It
 * also renders the table as help lines and supplies the common readers. Options with no one-letter
 * form get the code kFirstCode plus their table index. The same formula is used both when building
 * the entries and when matching codes, which keeps the two in step.
 */
#include "plovrecv/cli/option_table.h"

#include <getopt.h>

#include <cstdio>

#include "plovrecv/cli/command_args.h"

namespace plovrecv {

namespace {

// Zero-based column where help text starts, which is column 31 when counted from 1.
constexpr size_t kHelpColumn = 30;
// getopt_long's code for the long-only option at index i of the table.
constexpr int kFirstCode = 256;

}  // namespace

std::string OptionsHelp(const OptionTable& table) {
  std::string out;
  for (const OptionSpec& declared : table) {
    if (declared.help.empty()) continue;
    std::string head =
        "  --" + declared.name + (declared.value.empty() ? "" : " " + declared.value);
    // Pads the head to 30 characters but always leaves at least one space. "  --db DB" (9
    // characters) gets 21 spaces, while a 35-character head gets one space, so its help starts
    // further right.
    head.resize(std::max(head.size() + 1, kHelpColumn), ' ');
    out += head;
    // Each '\n' in help starts a new output line indented to the help column. After the last
    // piece, at becomes size + 1 and the loop ends.
    for (size_t at = 0; at <= declared.help.size();) {
      size_t end = declared.help.find('\n', at);
      if (end == std::string::npos) end = declared.help.size();
      if (at > 0) out += std::string(kHelpColumn, ' ');
      out.append(declared.help, at, end - at);
      out += '\n';
      at = end + 1;
    }
  }
  return out;
}

std::optional<int> ReadOptions(const OptionTable& table, int argc, char** argv) {
  std::vector<option> entries;
  // A leading ':' makes getopt_long return ':' rather than '?' for a missing value, so OptionError
  // can tell the two cases apart.
  std::string shortOptions = ":";
  for (size_t i = 0; i < table.size(); ++i) {
    const OptionSpec& declared = table[i];
    // Must match the code computed in the matching loop below.
    int code = declared.shortName != 0 ? declared.shortName : kFirstCode + static_cast<int>(i);
    entries.push_back({declared.name.c_str(),
                       declared.value.empty() ? no_argument : required_argument, nullptr, code});
    if (declared.shortName != 0) {
      shortOptions += declared.shortName;
      if (!declared.value.empty()) shortOptions += ':';
    }
  }
  // getopt_long needs an all-zero entry to end the array.
  entries.push_back({nullptr, 0, nullptr, 0});
  // getopt_long writes no messages of its own, and scanning restarts at argv[1], after the command
  // name.
  opterr = 0;
  optind = 1;
  int c;
  while ((c = getopt_long(argc, argv, shortOptions.c_str(), entries.data(), nullptr)) != -1) {
    const OptionSpec* declared = nullptr;
    // An unknown option ('?') or a missing value (':') matches no code, so declared stays null.
    for (size_t i = 0; i < table.size() && declared == nullptr; ++i) {
      int code = table[i].shortName != 0 ? table[i].shortName : kFirstCode + static_cast<int>(i);
      if (c == code) declared = &table[i];
    }
    if (declared == nullptr) return OptionError(c, argv);
    // A flag's reader gets ""; any status a reader returns ends reading at once.
    if (auto status = declared->read(optarg != nullptr ? optarg : "")) return status;
  }
  // A word that is not an option is left after the scan and is refused.
  if (optind < argc) return ExtraArgumentError(argv);
  return std::nullopt;
}

OptionSpec::Reader CountReader(int low, int high, int& out, std::string message) {
  return [low, high, &out, message = std::move(message)](std::string_view value) {
    // The value must parse as a whole number from low to high inclusive, else message is written
    // as a usage error.
    return ParseCount(value, low, high, out) ? std::nullopt : std::optional(UsageError(message));
  };
}

OptionSpec::Reader TextReader(std::string& out, std::string message) {
  return [&out, message = std::move(message)](std::string_view value) -> std::optional<int> {
    // An empty value such as --db= is refused, so out keeps its previous value.
    if (value.empty()) return UsageError(message);
    out = std::string(value);
    return std::nullopt;
  };
}

OptionSpec::Reader FlagReader(bool& out) {
  return [&out](std::string_view) -> std::optional<int> {
    out = true;
    return std::nullopt;
  };
}

OptionSpec::Reader PrintReader(std::function<std::string()> text) {
  return [text = std::move(text)](std::string_view) -> std::optional<int> {
    std::fputs(text().c_str(), stdout);
    // Status 0 stops ReadOptions, so the command exits successfully without doing its work.
    return 0;
  };
}

}  // namespace plovrecv
