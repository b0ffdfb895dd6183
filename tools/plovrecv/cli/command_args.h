#pragma once
// What plovrecv's commands share in reading their arguments.

#include <string>
#include <string_view>

namespace plovrecv {

// Writes "plovrecv: MESSAGE" and a pointer to --help on standard error;
// returns 2, the exit status of a bad command line.
int UsageError(const std::string& message);

// The usage error for what getopt_long (run with ":" first in its short
// options) returned instead of an option: ':' for a missing value, anything
// else for a word it does not know. Returns 2.
int OptionError(int c, char** argv);
// The usage error for a word left over after the options (argv[optind]).
int ExtraArgumentError(char** argv);

// A whole decimal number from low to high (at most nine digits) into value;
// false, value untouched, for anything else.
bool ParseCount(std::string_view text, int low, int high, int& value);

}  // namespace plovrecv
