// AskYesNo: a one-key answer at the window cursor.

#include "kit/kit.h"

namespace kit {

// Loops until a usable key: y or n in either case returns upper case, echoed at the cursor.
char AskYesNo(char defaultLetter) {
  for (;;) {
    uint16_t code = NextKey();
    // Escape returns 0 and echoes nothing.
    if (code == key::kEscape) return 0;
    char answer = 0;
    if (code == key::kEnter || code == key::kPadEnter) {
      // With a zero defaultLetter, Enter leaves answer 0 and is ignored.
      answer = defaultLetter;
    } else {
      // The low byte of the BIOS code is the character.
      char ch = static_cast<char>(code & 0xFF);
      if (ch == 'y' || ch == 'Y') answer = 'Y';
      if (ch == 'n' || ch == 'N') answer = 'N';
    }
    if (answer == 0) continue;
    PutChar(answer);
    return answer;
  }
}

}  // namespace kit
