// The program's side of a transmission: every status report is shown in the
// status window, and the keyboard is read for the user's Escape.

#include "driver/delivery.h"
#include "kit/kit.h"
#include "screens/status_window.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"

namespace plov {

namespace {
constexpr int16_t kEscapeChar = 27;
}  // namespace

int16_t StatusCallback(int16_t code) {
  if (code != 0) {
    char text[kStatusTextBuffer];
    StatusMessageText(code, text);
    ShowStatus("%s", text);
  }
  while (kit::KeyReady()) {
    uint16_t key = kit::NextKey();
    if ((key & 0xFF) == kEscapeChar) {
      RequestAbort();
      return kEscapeChar;  // keys behind the Escape stay for later
    }
  }
  return 0;
}

}  // namespace plov
