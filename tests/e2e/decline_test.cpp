// The real card in a real terminal: decline the invitation, and find the
// counters saved and the terminal as it was.

#include <gtest/gtest.h>

#include <string>

#include "support/card_process.h"
#include "support/loopback.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testing_pc::TempDir;
using testing_pc::TmuxSession;

// In a UTF-8 locale, so that the frames and shades are the PC's own.
std::string CardAfterAShellLine(const TempDir& dir) {
  // A shell line is printed before the card starts, so the tests can check the terminal's earlier
  // contents come back.
  return testing_pc::CardShellCommand(dir.path().string(), {"LC_ALL=C.UTF-8"}, "",
                                      "printf 'shell line before the card\\n'");
}

TEST(EndToEnd, DeclineInTheTerminalSavesCountersAndRestoresTheScreen) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession tmux(CardAfterAShellLine(dir));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("Register Later")) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Electronic Registration Card"), std::string::npos);
  // U+2591 is the light shade and U+250C the single-line top-left corner; both show only when the
  // UTF-8 locale took effect.
  EXPECT_NE(screen.find("\u2591\u2591\u2591"), std::string::npos) << "light-shade background";
  EXPECT_NE(screen.find("\u250C"), std::string::npos) << "single-line frames";

  // Right moves to the other button of the invitation, and Enter takes it.
  tmux.Send("Right");
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();
  screen = tmux.Capture();
  // The screen must start with the earlier shell line and the exit status and hold no shade, so
  // the card's screen is gone.
  EXPECT_EQ(screen.rfind("shell line before the card\ncard-exit=0\n", 0), 0u) << screen;
  EXPECT_EQ(screen.find("\u2591"), std::string::npos);
  EXPECT_EQ(TempDir::ReadBytes(dir.File("PLOVCARD.INI")),
            "[STAMP]\r\nname=SKYRIFT\r\ncounts=1 0 1\r\n");
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");
}

TEST(EndToEnd, TerminationSignalGivesTheTerminalBack) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession tmux(CardAfterAShellLine(dir));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("Register Later")) << tmux.Capture();
  // Sends SIGTERM only to processes named plovcard that are children of the pane's shell.
  std::string kill = "pkill -TERM -P " + std::to_string(tmux.PanePid()) + " plovcard";
  ASSERT_EQ(system(kill.c_str()), 0);
  // 143 is the shell's 128 plus SIGTERM's number 15, so the card ended by the signal.
  ASSERT_TRUE(tmux.WaitFor("card-exit=143")) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_EQ(screen.rfind("shell line before the card\n", 0), 0u) << screen;
  EXPECT_EQ(screen.find("\u2591"), std::string::npos) << screen;
  // A killed run must leave nothing in the directory.
  EXPECT_EQ(dir.Listing(), "") << "a killed run writes nothing";
}

TEST(EndToEnd, RefusesToRunOutsideATerminal) {
  TempDir dir;
  // 2>&1 placed before >/dev/null sends stderr to the captured output and discards stdout.
  std::string out = testing_pc::RunCommand(
      testing_pc::ShellQuote(testing_pc::ProgramPath("plovcard")) + " -f " +
      testing_pc::ShellQuote(dir.path().string()) + " </dev/null 2>&1 >/dev/null; echo rc=$?");
  EXPECT_NE(out.find("standard input and output must be a terminal"), std::string::npos) << out;
  // The run must fail with exit status 255 and create no file.
  EXPECT_NE(out.find("rc=255"), std::string::npos) << out;
  EXPECT_EQ(dir.Listing(), "");
}

}  // namespace

namespace {

TEST(EndToEnd, TerminalSmallerThan80By25IsRefused) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  // A 70 x 20 pane is below the 80 x 25 minimum.
  TmuxSession tmux(CardAfterAShellLine(dir), 70, 20);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("card-exit=255")) << tmux.Capture();
  std::string screen = tmux.Capture();
  // Removing newlines lets the message be found even though it is split at the pane's width.
  std::erase(screen, '\n');  // the message wraps at 70 columns
  EXPECT_NE(screen.find("the terminal must be at least 80 columns by 25 lines"), std::string::npos)
      << screen;
  EXPECT_EQ(dir.Listing(), "");
}

TEST(EndToEnd, ResizingMidFormRedrawsTheWholeScreen) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession tmux(CardAfterAShellLine(dir));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("Register Later")) << tmux.Capture();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("First name")) << tmux.Capture();
  tmux.Send("jo", true);
  // Shrinks the pane mid-field, then grows it back so the form must redraw everything, including
  // the text typed on either side of the resize.
  tmux.Resize(60, 15);
  ASSERT_TRUE(tmux.WaitFor("Please provide the info")) << tmux.Capture();
  tmux.Send("hn", true);
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitFor("Date Purchased")) << tmux.Capture();
  std::string screen = tmux.Capture();
  // "jo" and "hn", typed on either side of the shrink, end up as one field shown as "John".
  EXPECT_NE(screen.find("First name      [John"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u2514"), std::string::npos) << "the bottom corner is back";
}

}  // namespace
