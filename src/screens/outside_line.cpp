/*
 * Asks for an outside-line prefix in a one-field form and copies the typed text to the caller. The
 * field's buffer lives in OutsideLineState, reached through Scoped. Typed text therefore stays for
 * the next call, and a test can install a fresh, empty state.
 */
#include "screens/outside_line.h"

#include <cstring>

#include "kit/kit.h"
#include "pc/scoped_impl.h"

namespace plov {

struct OutsideLineState {
  // The field's own text: it keeps what was typed for the whole run.
  char prefix[kOutsideLineDigits + 1] = {};
  uint16_t endingKey = 0;
};

namespace {
OutsideLineState& TheOutsideLine() {
  return pc::Scoped<OutsideLineState>::Current();
}
}  // namespace

uint16_t OutsideLineKeyFilter() {
  uint16_t key = kit::NextKey();
  if (key == kit::key::kEscape) {
    TheOutsideLine().endingKey = kit::key::kEscape;
    // Escape is recorded in endingKey, and the form receives Ctrl+Enter in its place.
    return kit::key::kCtrlEnter;
  }
  if (key == kit::key::kUp || key == kit::key::kDown) {
    // Up and Down never reach the form: a 0 key is pushed back and 0 returned.
    kit::PushKey(0);
    return 0;
  }
  return key;
}

void AskOutsideLine(char* out) {
  OutsideLineState& state = TheOutsideLine();
  kit::OpenWindow(kit::kCentreHorizontal, 8, 12, 20, 68, 0, 0x1B, 0x1B);
  kit::SetShadow(true, 7);
  kit::PrintAt(1, 2, 0x1B, "Do you dial a special number to get an outside line");
  kit::PrintAt(2, 2, 0x1B, "from this location (i.e. dial 9)?");
  kit::PrintAt(4, 2, 0x1B, "If so, please type it below. Otherwise, press ENTER");
  kit::PrintAt(5, 2, 0x1B, "to continue.");
  kit::PrintAt(9, 14, 0x1B, "(Press ENTER to continue.)");
  kit::FormBegin(0x1E, 0x71, 1);
  kit::FieldDefine({.row = 7,
                    .col = 17,
                    .buffer = state.prefix,
                    .picture = "####################",
                    .options = kit::kFieldLeftJustify | kit::kFieldCutTrailing,
                    .number = 1});
  kit::FormKeySource(OutsideLineKeyFilter, &state.endingKey);
  kit::FormRun(1);
  // Copies the whole buffer with its terminator, so out must hold kOutsideLineDigits + 1 bytes.
  std::memcpy(out, state.prefix, sizeof state.prefix);
  kit::CloseWindow();
}

}  // namespace plov

// Instantiates Scoped for this file's state type, as pc/scoped.h requires of the file that owns
// it.
template class pc::Scoped<plov::OutsideLineState>;
