// The real card in tmux: keys in the encodings terminals really send,
// whatever TERM names; a long paste; a mouse click on a dialog's choice.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/card_process.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "support/wait_until.h"

namespace {

using testing_pc::TempDir;
using testing_pc::TmuxSession;

std::string CardCommand(const TempDir& dir, const std::string& term = "") {
  std::vector<std::string> env;
  if (!term.empty()) env.push_back("TERM=" + term);
  return testing_pc::CardShellCommand(dir.path().string(), env);
}

// The first field of the personal form as the screen shows it.
std::string FirstNameField(const TmuxSession& tmux) {
  std::string screen = tmux.Capture();
  size_t at = screen.find("First name      [");
  if (at == std::string::npos) return "(no field)";
  size_t start = at + 17;
  return screen.substr(start, screen.find(']', start) - start);
}

bool WaitForField(const TmuxSession& tmux, const std::string& text) {
  return testing_pc::WaitUntil([&] { return FirstNameField(tmux).rfind(text + " ", 0) == 0; },
                               10000, 20);
}

struct Edit {
  const char* key;  // bytes as a terminal sends them
  const char* typed;
  const char* field;  // the field afterwards
};

TEST(TerminalInput, EditingKeysWorkWhateverTermSays) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  // Application (SS3) and normal (CSI) forms mixed, with every TERM alike.
  const Edit edits[] = {
      {"", "BCD", "Bcd"},
      {"\x1bOH", "A", "Acd"},           // Home, application form (the field overwrites and
                                        // shows names capitalised)
      {"\x1b[4~", "E", "Acde"},         // End, VT220 form
      {"\x1b[D\x1bOD", "X", "Acxe"},    // Left in both forms
      {"\x1bOC", "Y", "Acxey"},         // Right, application form
      {"\x1b[1~\x1b[C", "Z", "Azxey"},  // Home, Right in normal form
      {"\x1b[F\x1b[7~", "Q", "Qzxey"},  // End, then Home (rxvt form)
  };
  const char* terms[] = {"xterm", "xterm-256color", "tmux-256color", "screen-256color",
                         "vt100", "vt220",          "linux"};
  struct Run {
    std::string term;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<TmuxSession> tmux;
  };
  std::vector<Run> runs;
  for (const char* term : terms) {
    if (std::system(("infocmp " + std::string(term) + " >/dev/null 2>&1").c_str()) != 0) continue;
    Run run{term, std::make_unique<TempDir>(), nullptr};
    run.tmux = std::make_unique<TmuxSession>(CardCommand(*run.dir, term));
    runs.push_back(std::move(run));
  }
  ASSERT_FALSE(runs.empty());
  for (Run& run : runs) {
    const TmuxSession& tmux = *run.tmux;
    if (!tmux.WaitFor("Register Later", 20000)) {
      ADD_FAILURE() << run.term << ": no invitation\n" << tmux.Capture();
      continue;
    }
    tmux.SendBytes("\x1bOM");  // keypad Enter takes the highlighted Register Now
    if (!tmux.WaitFor("First name")) {
      ADD_FAILURE() << run.term << ": keypad Enter did not register\n" << tmux.Capture();
      continue;
    }
    for (const Edit& e : edits) {
      tmux.SendBytes(e.key);
      tmux.Send(e.typed, true);
      EXPECT_TRUE(WaitForField(tmux, e.field))
          << run.term << ": after " << testing::PrintToString(std::string(e.key)) << " + "
          << e.typed << " the field shows " << FirstNameField(tmux);
    }
    // Keypad Enter in a field moves on as Enter does; it types nothing.
    tmux.SendBytes("\x1bOM");
    tmux.Send("L", true);
    EXPECT_TRUE(tmux.WaitFor("Last name       [L ")) << run.term << "\n" << tmux.Capture();
    EXPECT_EQ(FirstNameField(tmux).substr(0, 6), "Qzxey ") << run.term;
  }
}

// Keypad Enter as tmux sends it (its keypad in application mode whatever the
// description says) is Enter; Ctrl+J stays Ctrl+Enter.
TEST(TerminalInput, KeypadEnterIsEnterInTmuxWhateverTermSays) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"linux", "vt220", "xterm"}) {
    if (std::system(("infocmp " + std::string(term) + " >/dev/null 2>&1").c_str()) != 0) continue;
    TempDir dir;
    TmuxSession tmux(CardCommand(dir, term));
    ASSERT_TRUE(tmux.WaitFor("Register Later", 20000)) << tmux.Capture();
    EXPECT_EQ(tmux.Format("#{keypad_flag}"), "1") << term;
    tmux.Send("KPEnter");
    ASSERT_TRUE(tmux.WaitFor("First name")) << term << "\n" << tmux.Capture();
    tmux.SendBytes("ann");
    tmux.Send("KPEnter");
    tmux.SendBytes("b");
    EXPECT_TRUE(tmux.WaitFor("Last name       [B ")) << term << "\n" << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("Is this information correct?"), std::string::npos) << term;
    tmux.Send("C-j");  // Ctrl+Enter ends the form
    EXPECT_TRUE(tmux.WaitFor("Is this information correct?")) << term << "\n" << tmux.Capture();
  }
}

// Backspace is the byte the terminal description names for it (vt100: ^H,
// xterm: DEL); the other byte deletes the word before the cursor.
TEST(TerminalInput, BackspaceIsTheByteTheDescriptionNames) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* term;
    const char* key;
    const char* field;
  } cases[] = {
      {"vt100", "\b", "One Tw"},
      {"vt100", "\x7f", "One"},
      {"xterm", "\x7f", "One Tw"},
      {"xterm", "\b", "One"},
  };
  for (const Case& c : cases) {
    if (std::system(("infocmp " + std::string(c.term) + " >/dev/null 2>&1").c_str()) != 0) continue;
    TempDir dir;
    TmuxSession tmux(CardCommand(dir, c.term));
    ASSERT_TRUE(tmux.WaitFor("Register Later", 20000)) << tmux.Capture();
    tmux.Send("r", true);
    ASSERT_TRUE(tmux.WaitFor("First name")) << tmux.Capture();
    tmux.SendBytes("one two");
    ASSERT_TRUE(WaitForField(tmux, "One Two")) << FirstNameField(tmux);
    tmux.SendBytes(c.key);
    auto shown = [&] {
      std::string field = FirstNameField(tmux);
      return field.substr(0, field.find_last_not_of(' ') + 1);
    };
    EXPECT_TRUE(testing_pc::WaitUntil([&] { return shown() == c.field; }, 10000, 20))
        << c.term << " " << testing::PrintToString(std::string(c.key)) << ": "
        << FirstNameField(tmux);
  }
}

}  // namespace

namespace {

// Three letters for a number, so that every round of a paste types its own.
std::string RoundName(int round) {
  std::string name;
  for (int i = 0; i < 3; ++i, round /= 26)
    name.insert(name.begin(), static_cast<char>('A' + round % 26));
  return name;
}

TEST(TerminalInput, ALongPasteArrivesWhole) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession tmux(CardCommand(dir));
  ASSERT_TRUE(tmux.WaitFor("Register Later", 20000)) << tmux.Capture();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("First name")) << tmux.Capture();
  // Round after round over the first two fields: Home, ten letters, Tab,
  // Home, ten letters, Shift+Tab. Only if no key is lost do the fields show
  // the last round.
  std::string paste;
  int round = 0;
  while (paste.size() < 2000) {
    std::string name = RoundName(round++);
    paste += "\x1b[1~" + name + "FIRSTNA\t\x1b[1~" + name + "LASTNAM\x1b[Z";
  }
  // The name fields show names capitalised: the first letter only.
  std::string last = RoundName(round - 1);
  for (size_t i = 1; i < last.size(); ++i) last[i] = static_cast<char>(last[i] - 'A' + 'a');
  auto start = std::chrono::steady_clock::now();
  tmux.Paste(paste);
  EXPECT_TRUE(tmux.WaitFor("First name      [" + last + "firstna ", 30000)) << tmux.Capture();
  EXPECT_TRUE(tmux.WaitFor("Last name       [" + last + "lastnam ")) << tmux.Capture();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  std::printf("paste of %zu bytes (%d rounds) shown whole after %lld ms\n", paste.size(), round,
              static_cast<long long>(ms));
}

// Where a text stands last on the screen: 0-based row and column, or -1.
std::pair<int, int> Locate(const std::string& screen, const std::string& text) {
  size_t at = screen.rfind(text);
  if (at == std::string::npos) return {-1, -1};
  int row = 0;
  size_t lineStart = 0;
  for (size_t i = 0; i < at; ++i)
    if (screen[i] == '\n') ++row, lineStart = i + 1;
  // Columns count characters, not bytes: the frames are UTF-8.
  int col = 0;
  for (size_t i = lineStart; i < at; ++i)
    if ((static_cast<unsigned char>(screen[i]) & 0xC0) != 0x80) ++col;
  return {row, col};
}

TEST(TerminalInput, AClickOnRegisterLaterDeclines) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession tmux(CardCommand(dir));
  ASSERT_TRUE(tmux.WaitFor("Register Later", 20000)) << tmux.Capture();
  EXPECT_EQ(tmux.Format("#{mouse_sgr_flag}"), "1") << "mouse reports on while the menu runs";
  auto [row, col] = Locate(tmux.Capture(), "Register Later");
  ASSERT_GE(row, 0);
  std::string at = std::to_string(col + 3) + ";" + std::to_string(row + 1);
  tmux.SendBytes("\x1b[<0;1;1M\x1b[<0;1;1m");  // a click on the background: nothing
  tmux.SendBytes("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();
  EXPECT_EQ(TempDir::ReadBytes(dir.File("PLOVCARD.INI")),
            "[STAMP]\r\nname=SKYRIFT\r\ncounts=1 0 1\r\n");
  EXPECT_EQ(tmux.Format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00") << "mouse reports off";
}

TEST(TerminalInput, MouseReportsAreOffInFormsAndAfterASignal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir formDir, signalDir;
  TmuxSession form(CardCommand(formDir));
  TmuxSession signalled(CardCommand(signalDir));
  ASSERT_TRUE(form.WaitFor("Register Later", 20000)) << form.Capture();
  form.Send("Enter");
  ASSERT_TRUE(form.WaitFor("First name")) << form.Capture();
  EXPECT_EQ(form.Format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00") << "forms are keyboard only";

  ASSERT_TRUE(signalled.WaitFor("Register Later", 20000)) << signalled.Capture();
  ASSERT_EQ(signalled.Format("#{mouse_sgr_flag}"), "1");
  std::string kill = "pkill -TERM -P " + std::to_string(signalled.PanePid()) + " plovcard";
  ASSERT_EQ(std::system(kill.c_str()), 0);
  ASSERT_TRUE(signalled.WaitFor("card-exit=")) << signalled.Capture();
  EXPECT_EQ(signalled.Format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");
}

}  // namespace
