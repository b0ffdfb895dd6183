/*
 * Registers the key strings of the loaded terminal description with the input decoder. Each table
 * entry the description defines becomes a sequence for its PC key code and shift, and a one-byte
 * kbs sets the Backspace byte. tigetstr reads the current description, so setupterm must have run
 * first.
 */
#include "host/terminal_keys.h"

#include <term.h>

#include <cstdint>
#include <string>

#include "pc/key_codes.h"

namespace host {

namespace {

// Key strings of the terminal description, with the keys they stand for.
struct NamedKey {
  const char* capability;
  uint16_t code;
  // Carried into the DecodedKey, marking keys the description names as shifted, such as back-tab
  // and the shifted arrows.
  bool shift;
};
// kri and kind are taken as shifted Up and Down, and the names ending in 5 as the Ctrl keys.
constexpr NamedKey kNamedKeys[] = {
    {"kcuu1", pc::key::kUp, false},       {"kcud1", pc::key::kDown, false},
    {"kcub1", pc::key::kLeft, false},     {"kcuf1", pc::key::kRight, false},
    {"khome", pc::key::kHome, false},     {"kend", pc::key::kEnd, false},
    {"kich1", pc::key::kInsert, false},   {"kdch1", pc::key::kDelete, false},
    {"kpp", pc::key::kPgUp, false},       {"knp", pc::key::kPgDn, false},
    {"kent", pc::key::kPadEnter, false},  {"kcbt", pc::key::kShiftTab, true},
    {"kri", pc::key::kUp, true},          {"kind", pc::key::kDown, true},
    {"kLFT", pc::key::kLeft, true},       {"kRIT", pc::key::kRight, true},
    {"kHOM", pc::key::kHome, true},       {"kEND", pc::key::kEnd, true},
    {"kLFT5", pc::key::kCtrlLeft, false}, {"kRIT5", pc::key::kCtrlRight, false},
    {"kHOM5", pc::key::kCtrlHome, false}, {"kEND5", pc::key::kCtrlEnd, false},
    {"kUP5", pc::key::kCtrlUp, false},    {"kDN5", pc::key::kCtrlDown, false},
    {"kf1", pc::key::kF1, false},         {"kf2", pc::key::kF2, false},
    {"kf3", pc::key::kF3, false},         {"kf4", pc::key::kF4, false},
    {"kf5", pc::key::kF5, false},         {"kf6", pc::key::kF6, false},
    {"kf7", pc::key::kF7, false},         {"kf8", pc::key::kF8, false},
    {"kf9", pc::key::kF9, false},         {"kf10", pc::key::kF10, false},
    {"kf11", pc::key::kF11, false},       {"kf12", pc::key::kF12, false},
};

std::string Cap(const char* name) {
  char* cap = tigetstr(const_cast<char*>(name));
  // tigetstr gives -1 for a name that is not a string capability and null for one the description
  // lacks; both become empty.
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return {};
  return cap;
}

}  // namespace

void AddDescriptionKeys(TerminalInput& input) {
  for (const NamedKey& named : kNamedKeys) {
    std::string bytes = Cap(named.capability);
    DecodedKey key;
    key.code = named.code;
    key.shift = named.shift;
    // Capabilities the description lacks are skipped.
    if (!bytes.empty()) input.AddSequence(bytes, key);
  }
  // A kbs longer than one byte is ignored, leaving the reader's own Backspace byte.
  if (std::string backspace = Cap("kbs"); backspace.size() == 1) input.SetBackspace(backspace[0]);
}

}  // namespace host
