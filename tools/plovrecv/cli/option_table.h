#pragma once
// A command's options, each declared once: its name, the name of its value
// and its help for --help, and what reading it does (the range check with
// it). The table yields getopt_long's entries, the help's option lines and
// the reading of a command line.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plovrecv {

struct OptionSpec {
  // What reading the option does with its value ("" for a flag): nullopt to
  // read on, or the exit status to stop with (a usage error written, the
  // help printed).
  using Reader = std::function<std::optional<int>(std::string_view value)>;

  std::string name;   // without the dashes
  std::string value;  // the value's name in the help ("HOST:PORT"); "" for a flag
  std::string help;   // its lines, '\n' between them; "" keeps it out of the help
  Reader read;
  char shortName = 0;  // a one-letter form, if any
};

using OptionTable = std::vector<OptionSpec>;

// The help's lines for the table: "  --name VALUE", the first line of its
// help from column 31 on, the others below it.
std::string OptionsHelp(const OptionTable& table);

// Reads argv's options (argv[0] is the command) with getopt_long. nullopt
// when every option was read and no word is left over; else the exit
// status: the usage error written for an unknown option, a missing value or
// a left-over word, or what an option's reader stopped with.
std::optional<int> ReadOptions(const OptionTable& table, int argc, char** argv);

// Readers for the common kinds of value. Each writes the usage error message
// when the value is not one.
// A whole number from low to high.
OptionSpec::Reader CountReader(int low, int high, int& out, std::string message);
// Any text but the empty one.
OptionSpec::Reader TextReader(std::string& out, std::string message);
// A flag: sets out.
OptionSpec::Reader FlagReader(bool& out);
// Prints text on standard output and stops with status 0.
OptionSpec::Reader PrintReader(std::function<std::string()> text);

}  // namespace plovrecv
