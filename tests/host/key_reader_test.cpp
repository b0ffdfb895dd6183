#include "host/key_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal_input.h"
#include "pc/key_codes.h"
#include "pc/pc.h"

namespace {

namespace key = pc::key;

using host::InputEvent;
using host::KeyReader;

// The keys a byte string gives, read in one piece and then after a pause.
std::vector<uint16_t> Codes(const std::string& bytes, std::vector<InputEvent>* events = nullptr) {
  KeyReader reader;
  std::vector<InputEvent> out;
  reader.Feed(bytes.data(), bytes.size(), out);
  reader.Timeout(out);
  std::vector<uint16_t> codes;
  for (const InputEvent& e : out)
    if (e.kind == InputEvent::Kind::kKey) codes.push_back(e.key.code);
  if (events != nullptr) *events = out;
  return codes;
}

struct SequenceCase {
  const char* bytes;
  std::vector<uint16_t> codes;
  bool shift = false;
};

// Every row holds whatever TERM says: no terminal description is loaded.
TEST(KeyReader, EveryCommonEncodingGivesItsBiosCode) {
  const SequenceCase cases[] = {
      // Cursor keys, normal and application mode.
      {"\x1b[A", {key::kUp}},
      {"\x1b[B", {key::kDown}},
      {"\x1b[C", {key::kRight}},
      {"\x1b[D", {key::kLeft}},
      {"\x1bOA", {key::kUp}},
      {"\x1bOB", {key::kDown}},
      {"\x1bOC", {key::kRight}},
      {"\x1bOD", {key::kLeft}},
      // Home and End in all their forms; the other editing keys.
      {"\x1b[H", {key::kHome}},
      {"\x1bOH", {key::kHome}},
      {"\x1b[1~", {key::kHome}},
      {"\x1b[7~", {key::kHome}},
      {"\x1b[F", {key::kEnd}},
      {"\x1bOF", {key::kEnd}},
      {"\x1b[4~", {key::kEnd}},
      {"\x1b[8~", {key::kEnd}},
      {"\x1b[2~", {key::kInsert}},
      {"\x1b[3~", {key::kDelete}},
      {"\x1b[5~", {key::kPgUp}},
      {"\x1b[6~", {key::kPgDn}},
      // The keypad in application mode.
      {"\x1bOM", {key::kPadEnter}},
      {"\x1bOp", {0x5230}},
      {"\x1bOq", {0x4F31}},
      {"\x1bOu", {0x4C35}},
      {"\x1bOy", {0x4939}},
      {"\x1bOn", {0x532E}},
      {"\x1bOk", {0x4E2B}},
      {"\x1bOm", {0x4A2D}},
      {"\x1bOj", {0x372A}},
      {"\x1bOo", {0xE02F}},
      // F1-F4 in the three forms, F5-F12 with their gaps.
      {"\x1bOP", {key::kF1}},
      {"\x1bOS", {key::kF4}},
      {"\x1b[11~", {key::kF1}},
      {"\x1b[14~", {key::kF4}},
      {"\x1b[[A", {key::kF1}},
      {"\x1b[[D", {key::kF4}},
      {"\x1b[[E", {key::kF5}},
      {"\x1b[15~", {key::kF5}},
      {"\x1b[17~", {key::kF6}},
      {"\x1b[18~", {key::kF7}},
      {"\x1b[19~", {key::kF8}},
      {"\x1b[20~", {key::kF9}},
      {"\x1b[21~", {key::kF10}},
      {"\x1b[23~", {key::kF11}},
      {"\x1b[24~", {key::kF12}},
      {"\x1b[16~", {}},
      {"\x1b[22~", {}},
      // xterm's modifier forms.
      {"\x1b[1;2A", {key::kUp}, true},
      {"\x1b[1;5A", {key::kCtrlUp}},
      {"\x1b[1;3A", {0x9800}},
      {"\x1b[1;5D", {key::kCtrlLeft}},
      {"\x1b[1;5C", {key::kCtrlRight}},
      {"\x1b[1;5H", {key::kCtrlHome}},
      {"\x1b[1;5F", {key::kCtrlEnd}},
      {"\x1b[1;2F", {key::kEnd}, true},
      {"\x1b[3;5~", {0x9300}},
      {"\x1b[3;2~", {key::kDelete}, true},
      {"\x1b[5;5~", {0x8400}},
      {"\x1b[6;3~", {0xA100}},
      {"\x1b[1;2P", {0x5400}, true},
      {"\x1b[1;5P", {0x5E00}},
      {"\x1b[15;3~", {0x6C00}},
      {"\x1b[24;2~", {0x8800}, true},
      {"\x1bO2P", {0x5400}, true},
      {"\x1b[Z", {key::kShiftTab}, true},
      // kitty key reports: Shift, Ctrl, Alt and Caps Lock apart.
      {"\x1b[13;5u", {key::kCtrlEnter}},
      {"\x1b[13u", {key::kEnter}},
      {"\x1b[27u", {key::kEscape}},
      {"\x1b[9;2u", {key::kShiftTab}, true},
      {"\x1b[127u", {key::kBackspace}},
      {"\x1b[97;5u", {0x1E01}},
      {"\x1b[97;3u", {0x1E00}},
      {"\x1b[98;65u", {0x3042}},
      {"\x1b[98;2u", {0x3042}, true},
      {"\x1b[98;66u", {0x3062}, true},
      {"\x1b[50;2u", {0x0340}, true},
      {"\x1b[98;65;66u", {0x3042}},
      {"\x1b[97:65;2;65u", {0x1E41}, true},
      {"\x1b[97;5:3u", {}},
      {"\x1b[57414u", {key::kPadEnter}},
      {"\x1b[57400u", {0x4F31}},
      {"\x1b[57419;5u", {key::kCtrlUp}},
      {"\x1b[57441;2u", {}},
      {"\x1b[233u", {0x0082}},
      // xterm's modifyOtherKeys.
      {"\x1b[27;5;13~", {key::kCtrlEnter}},
      {"\x1b[27;2;9~", {key::kShiftTab}, true},
      {"\x1b[27;5;97~", {0x1E01}},
      {"\x1b[27;3;97~", {0x1E00}},
      // Alt+letter; Escape O completing nothing; a lone Escape.
      {"\x1b"
       "a",
       {0x1E00}},
      {"\x1bz", {0x2C00}},
      {"\x1bO", {0x1800}},
      {"\x1bOz", {0x1800, 0x2C7A}},
      {"\x1bO!", {0x1800, 0x0221}, true},
      {"\x1b", {key::kEscape}},
      {"\x1b\x1b[A", {key::kEscape, key::kUp}},
      // Plain typing, UTF-8, and noise that is no key.
      {"aB", {0x1E61, 0x3042}, true},
      {"\xc3\xa9", {0x0082}},
      {"\r", {key::kEnter}},
      {"\x1b[?1;2c", {}},
      {"\x1b[200~", {}},
      {"\x1b[<0;5;3M", {}},
  };
  for (const SequenceCase& c : cases) {
    std::vector<InputEvent> events;
    std::string bytes = c.bytes;
    EXPECT_EQ(Codes(bytes, &events), c.codes) << testing::PrintToString(bytes);
    if (!events.empty() && events.back().kind == InputEvent::Kind::kKey) {
      EXPECT_EQ(events.back().key.shift, c.shift) << testing::PrintToString(bytes);
    }
  }
}

TEST(KeyReader, SequencesSplitAcrossReadsWaitForTheirRest) {
  KeyReader reader;
  std::vector<InputEvent> out;
  std::string bytes =
      "x\x1b[1;5"
      "D\x1bO"
      "M\xc3"
      "\xa9";
  for (char c : bytes) reader.Feed(&c, 1, out);
  EXPECT_FALSE(reader.Pending());
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[1].key.code, key::kCtrlLeft);
  EXPECT_EQ(out[2].key.code, key::kPadEnter);
  EXPECT_EQ(out[3].key.code, 0x0082);

  out.clear();
  reader.Feed("\x1b", 1, out);
  EXPECT_TRUE(out.empty() && reader.Pending());
  reader.Timeout(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key.code, key::kEscape);
}

TEST(KeyReader, TerminalDescriptionAddsSequences) {
  KeyReader reader;
  host::DecodedKey f1;
  f1.code = key::kF1;
  reader.AddSequence("\x1b[M~", f1);  // some description's own idea
  std::vector<InputEvent> out;
  reader.Feed("\x1b[M~\x1b[A", 7, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].key.code, key::kF1);
  EXPECT_EQ(out[1].key.code, key::kUp);
}

// Backspace is the byte the description's kbs names; the other of ^H and DEL
// is Ctrl+Backspace. With modifyOtherKeys level 2 every modified key is a
// report, so a plain capital is Caps Lock, not Shift.
TEST(KeyReader, BackspaceByteAndReportedModifiersFollowTheTerminal) {
  struct Case {
    char kbs;  // 0: the description names none
    bool reported;
    const char* bytes;
    uint16_t code;
    bool shift;
    uint8_t flags;
  } cases[] = {
      {0, false, "\x7f", key::kBackspace, false, 0},
      {0, false, "\b", key::kCtrlBackspace, false, 0},
      {'\x7f', false, "\x7f", key::kBackspace, false, 0},
      {'\x7f', false, "\b", key::kCtrlBackspace, false, 0},
      {'\b', false, "\b", key::kBackspace, false, 0},
      {'\b', false, "\x7f", key::kCtrlBackspace, false, 0},
      {'\b', false, "\x1b[127;5u", key::kCtrlBackspace, false, pc::kCtrl},
      {'\b', true, "\x1b[27;5;8~", key::kCtrlBackspace, false, pc::kCtrl},
      {0, false, "B", 0x3042, true, 0},
      {0, true, "B", 0x3042, false, pc::kCapsLock},
      {0, true, "b", 0x3062, false, 0},
      {0, true, "\x1b[27;2;66~", 0x3042, true, pc::kLeftShift},
      {0, true, "\x1b[27;2;64~", 0x0340, true, pc::kLeftShift},
      {0, true, "\x1b[27;6;66~", 0x3002, true, pc::kLeftShift | pc::kCtrl},
      {0, true, "\x1b[27;5;98~", 0x3002, false, pc::kCtrl},
      {0, true, "\x1b[27;3;98~", 0x3000, false, pc::kAlt},
      {0, true, "\x1b[27;3;49~", 0x7800, false, pc::kAlt},
      {0, true, "\x1b[27;2;13~", key::kEnter, true, pc::kLeftShift},
      {0, true, "\x1b[27;5;9~", key::kCtrlTab, false, pc::kCtrl},
      {0, true, "\x1b[27;3;27~", key::kAltEscape, false, pc::kAlt},
      {0, true, "\x1b[27;2;32~", key::kSpace, true, pc::kLeftShift},
      {0, true, "\x1b[27;5;32~", 0, false, 0},
  };
  for (const Case& c : cases) {
    KeyReader reader;
    if (c.kbs != 0) reader.SetBackspace(c.kbs);
    reader.SetModifiersReported(c.reported);
    std::vector<InputEvent> out;
    reader.Feed(c.bytes, std::string(c.bytes).size(), out);
    reader.Timeout(out);
    std::string what = testing::PrintToString(std::string(c.bytes)) + " kbs " +
                       std::to_string(c.kbs) + (c.reported ? " reported" : "");
    if (c.code == 0) {
      EXPECT_TRUE(out.empty()) << what;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << what;
    EXPECT_EQ(out[0].key.code, c.code) << what;
    EXPECT_EQ(out[0].key.shift, c.shift) << what;
    if (out[0].key.modsKnown)
      EXPECT_EQ(out[0].key.flags, c.flags) << what;
    else
      EXPECT_EQ(c.flags, 0) << what;
  }
}

TEST(KeyReader, ATerminalWithoutUtf8SendsOneByteACharacter) {
  KeyReader reader;
  reader.SetUtf8(false);
  std::vector<InputEvent> out;
  reader.Feed("\xe9\xc3\xe4", 3, out);  // Latin-1 é, Ã (no PC character), ä
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].key.code, 0x0082);
  EXPECT_EQ(out[1].key.code, 0x0084);
  EXPECT_FALSE(reader.Pending());
}

// Answers to the start-up query that come late, among the keys, are no keys
// but are told to the terminal.
TEST(KeyReader, LateAnswersAreToldNotTyped) {
  struct Case {
    const char* bytes;
    bool kitty;
    int kind;
  } cases[] = {{"a\x1b[?0u\x1b[>1;4000;26c\x1b[?62;cb", true, 1},
               {"a\x1b[>41;379;0c\x1b[?64;1;2cb", false, 41},
               {"a\x1b[?1;2cb", false, -1}};
  for (const Case& c : cases) {
    KeyReader reader;
    std::vector<InputEvent> out;
    reader.Feed(c.bytes, std::string(c.bytes).size(), out);
    ASSERT_EQ(out.size(), 2u) << c.bytes + 1;
    EXPECT_EQ(out[1].key.code, 0x3062);
    host::TerminalReplies replies = reader.TakeReplies();
    EXPECT_EQ(replies.kitty, c.kitty) << c.bytes + 1;
    EXPECT_EQ(replies.kind, c.kind) << c.bytes + 1;
    EXPECT_EQ(reader.TakeReplies().kind, -1) << "told once";
  }
  // A cursor report owed to the query is no key; the next one is Shift+F3.
  KeyReader reader;
  reader.OweCursorReport();
  std::vector<InputEvent> out;
  reader.Feed("a\x1b[1;6Rb", 9, out);
  EXPECT_TRUE(reader.TakeReplies().kitty == false && out.size() == 2u);
  reader.Feed("\x1b[1;2R", 6, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].key.code, 0x5600);
}

TEST(KeyReader, NoInputCanCrashIt) {
  KeyReader reader;
  std::vector<InputEvent> out;
  std::string noise;
  for (int i = 0; i < 20000; ++i) noise.push_back(static_cast<char>((i * 7919) % 256));
  noise += std::string(200, '\x1b') + "[" + std::string(300, '1') + "\x1bO";
  reader.Feed(noise.data(), noise.size(), out);
  reader.Timeout(out);
  EXPECT_FALSE(reader.Pending());
}

// The shift flags the system sees after a key: real modifiers where the
// terminal told them, else capitals count as Shift.
TEST(TerminalInput, CapsLockIsNotShiftWhereTheTerminalTells) {
  struct Case {
    const char* bytes;
    uint8_t flags;
  } cases[] = {
      {"B", pc::kLeftShift},           // a plain terminal: a capital stands for Shift
      {"\x1b[98;65u", 0x40},           // kitty: B with Caps Lock
      {"\x1b[98;2u", pc::kLeftShift},  // kitty: Shift+B
      {"\x1b[98;66u", pc::kLeftShift | 0x40},
      {"\x1b[13;5u", pc::kCtrl},
      {"\x1b[27;5;13~", pc::kCtrl},
      {"b", 0},
  };
  for (const Case& c : cases) {
    pc::Pc machine;
    host::TerminalInput input;
    input.Take(c.bytes, std::string(c.bytes).size());
    ASSERT_TRUE(input.Deliver(machine)) << c.bytes + 1;
    EXPECT_EQ(machine.keyboard.shiftFlags, c.flags) << c.bytes + 1;
  }
}

}  // namespace

namespace {

TEST(TerminalInput, KeysWaitInOrderUntilTakenAndAFlushDropsThem) {
  pc::Pc machine;
  host::TerminalInput input;
  std::string typed(3000, 'a');
  typed += "b";
  EXPECT_TRUE(input.Take(typed.data(), typed.size()));
  EXPECT_EQ(input.waiting(), 3001u);
  // One key at a time: the next moves only once the last one was read.
  ASSERT_TRUE(input.Deliver(machine));
  EXPECT_FALSE(input.Deliver(machine));
  int read = 0;
  uint16_t last = 0;
  while (machine.keyboard.Waiting()) {
    last = machine.keyboard.Pop();
    ++read;
    input.Deliver(machine);
  }
  EXPECT_EQ(read, 3001);
  EXPECT_EQ(last, 0x3062);

  input.Take("xyz", 3);
  input.Flush();
  EXPECT_EQ(input.waiting(), 0u);
  EXPECT_FALSE(input.Deliver(machine));

  std::string flood(host::TerminalInput::kQueueLimit + 10, 'c');
  EXPECT_FALSE(input.Take(flood.data(), flood.size())) << "a flood beyond the limit is refused";
  EXPECT_EQ(input.waiting(), host::TerminalInput::kQueueLimit);
}

}  // namespace
