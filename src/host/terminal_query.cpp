/*
 * Splits the terminal's reply bytes into the query answers and the keys typed in between. Each CSI
 * sequence is parsed, and the answers it recognises are recorded and cut out; everything else is
 * kept as keys.
 */
#include "host/terminal_query.h"

namespace host {

TerminalAnswers ScanAnswers(const std::string& bytes) {
  TerminalAnswers answers;
  size_t copied = 0;
  for (size_t at = bytes.find("\x1b["); at != std::string::npos && !answers.complete;
       at = bytes.find("\x1b[", at + 1)) {
    size_t i = at + 2;
    char prefix = i < bytes.size() ? bytes[i] : 0;
    if (prefix == '?' || prefix == '>') ++i;
    int numbers[2] = {-1, -1};
    size_t count = 0;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        ++count;
      } else if (count < 2 && numbers[count] < 100000) {
        numbers[count] = (numbers[count] < 0 ? 0 : numbers[count] * 10) + (bytes[i] - '0');
      }
      ++i;
    }
    // The unfinished sequence and everything after it reach keys through the final append.
    if (i >= bytes.size()) break;  // cut short: the rest is still to come
    char final = bytes[i];
    bool answer = true;
    if (prefix == '?' && final == 'u') {
      answers.kitty = true;
    } else if (prefix == '>' && final == 'c') {
      answers.kind = numbers[0];
    } else if (prefix == '?' && final == 'c') {
      answers.complete = true;
    } else if (prefix != '?' && prefix != '>' && final == 'R' && count == 1 &&
               answers.cursorCol < 0) {
      answers.cursorCol = numbers[1];
    } else {
      answer = false;
    }
    if (answer) {
      answers.keys.append(bytes, copied, at - copied);
      copied = i + 1;
    }
  }
  answers.keys.append(bytes, copied, std::string::npos);
  return answers;
}

}  // namespace host
