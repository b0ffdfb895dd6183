/*
 * Shared helpers for plovrecv's commands: usage errors that return exit status 2, and a strict
 * decimal reader.
 */
#include "plovrecv/cli/command_args.h"

#include <getopt.h>

#include <cstdio>

namespace plovrecv {

int UsageError(const std::string& message) {
  std::fprintf(stderr, "plovrecv: %s\nTry 'plovrecv --help'.\n", message.c_str());
  return 2;
}

int OptionError(int c, char** argv) {
  // optind - 1 is the word getopt_long consumed last, which is the option that lacked a value or
  // was not known.
  const std::string word = argv[optind - 1];
  return UsageError(c == ':' ? word + " needs a value" : "unknown argument " + word);
}

int ExtraArgumentError(char** argv) {
  return UsageError("unknown argument " + std::string(argv[optind]));
}

bool ParseCount(std::string_view text, int low, int high, int& value) {
  // Nine digits at most keep v below 1,000,000,000, so v * 10 + digit cannot overflow an int.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

}  // namespace plovrecv
