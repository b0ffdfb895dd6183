// CPU time per keystroke through the entry-form engine: a three-field form
// on a headless screen, fed typing and editing keys from memory.

#include <cstdio>
#include <ctime>
#include <vector>

#include "kit/kit.h"
#include "kit/window_stack.h"
#include "pc/pc.h"

namespace {

std::vector<uint16_t> keys;
size_t at = 0;
uint16_t NextScripted() {
  return at < keys.size() ? keys[at++] : kit::key::kCtrlEnter;
}

}  // namespace

int main() {
  pc::Pc machine;
  pc::ScopedPc scoped(machine);
  kit::OpenWindow(1, 5, 13, 23, 67, 0, 0x1B, 0x1B);

  // One pass: a name typed with a correction, a word deleted, an address in
  // insert mode, digits with literals, then past the last field.
  const char* name = "jOHN mcdonald";
  std::vector<uint16_t> pass;
  for (const char* p = name; *p; ++p) pass.push_back(static_cast<uint8_t>(*p));
  for (uint16_t k : {kit::key::kCtrlLeft, kit::key::kCtrlT, kit::key::kEnd, kit::key::kBackspace,
                     kit::key::kTab, kit::key::kInsert})
    pass.push_back(k);
  for (const char* p = "1250 Harbor Point Dr"; *p; ++p) pass.push_back(static_cast<uint8_t>(*p));
  for (uint16_t k : {kit::key::kHome, kit::key::kDelete, kit::key::kTab}) pass.push_back(k);
  for (const char* p = "2175551234"; *p; ++p) pass.push_back(static_cast<uint8_t>(*p));

  constexpr int kRuns = 20000;
  char first[22] = "", second[22] = "", phone[11] = "";
  std::clock_t start = std::clock();
  size_t total = 0;
  for (int run = 0; run < kRuns; ++run) {
    keys = pass;
    at = 0;
    first[0] = second[0] = phone[0] = '\0';
    kit::FormBegin(0x1E, 0x71, 3);
    kit::FieldDefine({.row = 3,
                      .col = 22,
                      .buffer = first,
                      .picture = "!E!MMMMMMMMMMMMMMMMMMMMM",
                      .options = 0x0A00,
                      .number = 1});
    kit::FieldDefine({.row = 4,
                      .col = 22,
                      .buffer = second,
                      .picture = "!E!*********************",
                      .options = 0x0A00,
                      .number = 2});
    kit::FieldDefine({.row = 5,
                      .col = 21,
                      .buffer = phone,
                      .picture = "!E!'('###') '###'-'####",
                      .options = 0x0A00,
                      .number = 3});
    kit::FormKeySource(NextScripted, nullptr);
    kit::FormRun(1);
    total += at;
  }
  double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  std::printf("form engine: %zu keys in %d form runs, %.3f s CPU\n", total, kRuns, seconds);
  std::printf("form engine: %.2f us CPU per keystroke (form set-up included)\n",
              seconds * 1e6 / static_cast<double>(total));
  std::printf("last run stored: \"%s\" \"%s\" \"%s\"\n", first, second, phone);
  kit::CloseWindow();
  return 0;
}
