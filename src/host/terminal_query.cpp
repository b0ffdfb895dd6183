#include "host/terminal_query.h"

namespace host {

TerminalAnswers ScanAnswers(const std::string& bytes) {
  TerminalAnswers answers;
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    size_t i = at + 2;
    char prefix = i < bytes.size() ? bytes[i] : 0;
    if (prefix != '?' && prefix != '>') continue;
    ++i;
    int first = -1;
    bool inFirst = true;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        inFirst = false;
      } else if (inFirst && first < 100000) {
        first = (first < 0 ? 0 : first * 10) + (bytes[i] - '0');
      }
      ++i;
    }
    if (i >= bytes.size()) break;  // cut short: the rest is still to come
    char final = bytes[i];
    if (prefix == '?' && final == 'u') answers.kitty = true;
    if (prefix == '>' && final == 'c') answers.kind = first;
    if (prefix == '?' && final == 'c') {
      answers.complete = true;
      break;
    }
  }
  return answers;
}

}  // namespace host
