// The real card under the terminal types users have: the first screen reads
// right through tmux whatever TERM names, a terminal that cannot address the
// cursor is refused untouched, and signals end the card by themselves after
// the terminal is given back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/card_process.h"
#include "support/card_typing.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "support/wait_until.h"

namespace {

using testing_pc::ShellQuote;
using testing_pc::TempDir;
using testing_pc::TmuxSession;

// Runs infocmp through the shell and discards its output. The exit status is 0 only when the
// terminfo entry for the name can be found, so each test can skip terminal types this machine
// lacks instead of failing.
bool TerminfoHas(const std::string& term) {
  return system(("infocmp " + term + " >/dev/null 2>&1").c_str()) == 0;
}

// std::getline strips each '\n', so a capture that ends in a newline gives no empty last element.
std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Characters (not bytes) before the text in the line; -1 when missing.
int ColumnOf(const std::string& line, const std::string& text) {
  // Counts every byte before the match except UTF-8 continuation bytes (10xxxxxx), which gives a
  // count of characters. For example, in "ab┌x" the text "x" is found at byte 5; the two
  // continuation bytes of ┌ are skipped, so the column is 3.
  size_t at = line.find(text);
  if (at == std::string::npos) return -1;
  int column = 0;
  for (size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  return column;
}

TEST(TerminalTypes, FirstScreenReadsRightThroughTmux) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  // Each name gets its own directory and tmux session, so one terminal type's run cannot leave
  // state behind for the next.
  for (const char* term :
       {"xterm", "xterm-256color", "tmux-256color", "screen-256color", "vt100", "vt220", "linux"}) {
    if (!TerminfoHas(term)) continue;  // not installed on this machine
    TempDir dir;
    TmuxSession tmux(testing_pc::CardShellCommand(dir.path().string(),
                                                  {"TERM=" + std::string(term), "LANG=C.UTF-8"}));
    ASSERT_TRUE(tmux.started());
    // Waiting for the last words of the invitation makes the capture below hold the whole first
    // screen.
    ASSERT_TRUE(tmux.WaitFor("choose 'Register Later'.")) << term << "\n" << tmux.Capture();
    std::string screen = tmux.Capture();
    // "$<" opens a terminfo padding spec; if it reaches the screen, a capability was written out
    // raw instead of being interpreted.
    EXPECT_EQ(screen.find("$<"), std::string::npos) << term << ": padding shown as text";
    std::vector<std::string> lines = Lines(screen);
    ASSERT_GE(lines.size(), 25u) << term << "\n" << screen;
    // The appended '|' is found at column 80 only when the row holds exactly 80 characters and no
    // '|' of its own. This checks all 25 rows.
    for (int r = 0; r < 25; ++r)
      EXPECT_EQ(ColumnOf(lines[r] + "|", "|"), 80) << term << " row " << r << ": " << lines[r];
    EXPECT_EQ(ColumnOf(lines[2], "Electronic Registration Card"), 26) << term << "\n" << screen;
    EXPECT_EQ(ColumnOf(lines[0], "\u250C\u2500"), 23) << term << "\n" << screen;
    // Both choices must appear on one line, not merely somewhere on the screen.
    bool invitation = false;
    for (const std::string& line : lines)
      invitation |= line.find("Register Now") != std::string::npos &&
                    line.find("Register Later") != std::string::npos;
    EXPECT_TRUE(invitation) << term << "\n" << screen;
  }
}

TEST(TerminalTypes, AnUnusableTermIsRefusedUntouchedNamingItsValue) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* setTerm;  // before the card starts
    const char* says;
  };
  const Case cases[] = {
      {"TERM=dumb", "the terminal type 'dumb' (TERM) cannot move the cursor; set TERM"},
      {"TERM=no-such-terminal", "the terminal type 'no-such-terminal' (TERM) is unknown"},
      {"unset TERM", "TERM is not set; set it to your terminal's type"},
  };
  for (const Case& c : cases) {
    // Only the dumb case needs an installed entry. The other cases name a terminal that is not
    // there, or no terminal at all.
    if (std::string(c.setTerm) == "TERM=dumb" && !TerminfoHas("dumb")) continue;
    TempDir dir;
    std::string errors = dir.File("stderr");
    // Stderr goes to a file so the message can be counted apart from the screen. The last argument
    // prints a marker line and then sets or unsets TERM before the card runs.
    TmuxSession tmux(
        testing_pc::CardShellCommand(dir.path().string(), {}, "2>" + ShellQuote(errors),
                                     "printf 'before\\n' && " + std::string(c.setTerm)));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitFor("card-exit=")) << c.setTerm << "\n" << tmux.Capture();
    // rfind(x, 0) == 0 is a starts-with test. The exit line must follow the marker directly, so
    // the card wrote nothing to the terminal before refusing.
    EXPECT_EQ(tmux.Capture().rfind("before\ncard-exit=255\n", 0), 0u) << tmux.Capture();
    std::string message = TempDir::ReadBytes(errors);
    // Exactly one newline: the refusal is a single line.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

TEST(TerminalTypes, SignalsEndTheCardByThemselvesAfterTheTerminalIsBack) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* name;
    int shellStatus;
  };
  // Each expected status is 128 plus the signal number (INT 2, QUIT 3, HUP 1), which is how a
  // shell reports a child ended by that signal.
  for (Case c : {Case{"INT", 130}, Case{"QUIT", 131}, Case{"HUP", 129}}) {
    TempDir dir;
    TmuxSession tmux(
        testing_pc::CardShellCommand(dir.path().string(), {}, "", "printf 'before\\n'"));
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitFor("Register Later")) << tmux.Capture();
    // -P limits pkill to children of the pane's shell, so no other process named plovcard on the
    // machine is hit.
    std::string kill =
        "pkill -" + std::string(c.name) + " -P " + std::to_string(tmux.PanePid()) + " plovcard";
    // pkill exits 0 only when it signalled at least one matching process.
    ASSERT_EQ(system(kill.c_str()), 0);
    std::string want = "card-exit=" + std::to_string(c.shellStatus);
    ASSERT_TRUE(tmux.WaitFor(want)) << c.name << "\n" << tmux.Capture();
    std::string screen = tmux.Capture();
    // The pane must again start with the marker printed before the card, which shows the earlier
    // screen was restored.
    EXPECT_EQ(screen.rfind("before\n", 0), 0u) << c.name << "\n" << screen;
    EXPECT_EQ(screen.find("\u2591"), std::string::npos) << "alternate screen left: " << screen;
  }
}

// In a dialog the cursor is hidden, or parked in the corner where the
// description cannot hide it.
TEST(TerminalTypes, TheCursorIsOutOfTheWayInDialogs) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* term;
    const char* cursor;
  } cases[] = {{"vt100", "1 79,24"}, {"vt220", "0"}, {"xterm", "0"}};
  for (const Case& c : cases) {
    if (!TerminfoHas(c.term)) continue;
    TempDir dir;
    TmuxSession tmux(
        testing_pc::CardShellCommand(dir.path().string(), {"TERM=" + std::string(c.term)}));
    ASSERT_TRUE(tmux.WaitFor("Register Later")) << c.term << "\n" << tmux.Capture();
    std::string want = c.cursor;
    auto cursor = [&] {
      // The format prints cursor_flag and then, only when the flag is set, a space and "x,y"; "#,"
      // escapes the comma inside the conditional. A hidden cursor therefore reads "0".
      return tmux.Format("#{cursor_flag}#{?cursor_flag, #{cursor_x}#,#{cursor_y},}");
    };
    // The cursor state is polled rather than read once, so the check passes as soon as the card
    // has finished moving or hiding it.
    EXPECT_TRUE(testing_pc::WaitUntil([&] { return cursor() == want; }, 5000, 20))
        << c.term << ": " << cursor();
  }
}

// A window closed (or the card otherwise signalled) with the forms filled:
// the card data file with the buyer's personal data goes with the card.
TEST(TerminalTypes, ASignalWithTheFormsFilledTakesTheCardDataFileAlong) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* sig : {"HUP", "TERM"}) {
    TempDir dir;
    TmuxSession tmux(testing_pc::CardShellCommand(dir.path().string()));
    ASSERT_TRUE(tmux.started());
    std::string failure;
    // On failure the helper fills the string with what went wrong, and it is printed with the
    // assertion.
    ASSERT_TRUE(testing_pc::TypeCompleteCard(tmux, &failure)) << failure;
    // Checks that the data file holds the typed name before the signal, so its absence afterwards
    // means the signal removed it.
    ASSERT_NE(TempDir::ReadBytes(dir.File("PLOVAA.AAA")).find("John"), std::string::npos);
    std::string kill =
        "pkill -" + std::string(sig) + " -P " + std::to_string(tmux.PanePid()) + " plovcard";
    ASSERT_EQ(system(kill.c_str()), 0);
    ASSERT_TRUE(tmux.WaitFor("card-exit=")) << sig << "\n" << tmux.Capture();
    // After the signal only the counts file may remain in the directory.
    EXPECT_EQ(dir.Listing(), "PLOVCARD.TXT") << sig << ": the counts stay as a signal leaves them";
  }
}

}  // namespace
