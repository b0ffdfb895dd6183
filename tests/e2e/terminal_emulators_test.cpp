// The real card in real terminal emulators: xterm on a virtual X display,
// driven by real key presses (Shift and Caps Lock known apart), and GNU
// screen under an xterm description whose optional codes it lacks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/card_process.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "support/x_terminal.h"

namespace {

using testing_pc::ShellQuote;
using testing_pc::TempDir;
using testing_pc::TmuxSession;
using testing_pc::XTerminal;

// The card in test mode with no modem anywhere: Enter at the invitation and
// at the outside-line prompt lead straight to the send-failure dialog.
std::string FailingSendCommand(const TempDir& dir) {
  TempDir::WriteBytes(dir.File("PLOVTEST.DAT"), "x\r\n");
  return testing_pc::CardExecCommand(dir.path().string(),
                                     {"PLOVCARD_COM1=/nonexistent", "PLOVCARD_COM2=/nonexistent",
                                      "PLOVCARD_COM3=/nonexistent", "PLOVCARD_COM4=/nonexistent"},
                                     "-t");
}

// Bypass at the send-failure dialog ends the card for good only with Shift
// held: Caps Lock gives the same capital B, and must not count.
TEST(TerminalEmulators, XtermTellsCapsLockFromShiftAtTheSendFailure) {
  if (!XTerminal::Available()) GTEST_SKIP() << "Xvfb, xterm, xdotool or script is missing";
  struct Case {
    const char* keys;
    const char* counts;
  } cases[] = {{"Caps_Lock b", "counts=1 0 0"}, {"shift+b", "counts=1 1 0"}};
  for (const Case& c : cases) {
    TempDir dir;
    XTerminal xterm(FailingSendCommand(dir));
    ASSERT_TRUE(xterm.started()) << c.keys;
    ASSERT_TRUE(xterm.WaitForOutput("Register Later")) << xterm.Output();
    xterm.Keys("Return");
    ASSERT_TRUE(xterm.WaitForOutput("outside line")) << c.keys;
    xterm.Keys("Return");
    ASSERT_TRUE(xterm.WaitForOutput("Transmission Problem!", 0, 30000)) << c.keys;
    xterm.Keys(c.keys);
    ASSERT_EQ(xterm.WaitForEnd(), 0) << c.keys;
    EXPECT_NE(TempDir::ReadBytes(dir.File("PLOVCARD.INI")).find(c.counts), std::string::npos)
        << c.keys << ": " << TempDir::ReadBytes(dir.File("PLOVCARD.INI")) << "\nxterm sent "
        << testing::PrintToString(xterm.Input());
  }
}

// GNU screen set to an xterm description (a common .screenrc line) draws
// what the card draws in tmux, cell for cell, although screen ignores the
// description's repeat code.
TEST(TerminalEmulators, GnuScreenUnderAnXtermDescriptionDrawsAsTmuxDoes) {
  if (!TmuxSession::Available() || std::system("command -v screen >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux or GNU screen is missing";
  TempDir dir, direct;
  std::string rc = dir.File("screenrc");
  TempDir::WriteBytes(rc, "term xterm-256color\nstartup_message off\ndefutf8 on\n");
  std::string card = testing_pc::CardShellCommand(dir.path().string());
  TmuxSession inScreen("SCREENDIR=" + ShellQuote(dir.File("sockets")) + " screen -c " +
                       ShellQuote(rc) + " sh -c " + ShellQuote(card));
  TmuxSession inTmux(testing_pc::CardShellCommand(direct.path().string(), {"TERM=xterm-256color"}));
  for (const TmuxSession* t : {&inScreen, &inTmux})
    ASSERT_TRUE(t->WaitFor("Register Later", 20000)) << t->Capture();
  EXPECT_EQ(inScreen.SettledCapture(), inTmux.SettledCapture());
  for (const TmuxSession* t : {&inScreen, &inTmux}) {
    t->Send("Enter");
    ASSERT_TRUE(t->WaitFor("First name")) << t->Capture();
  }
  EXPECT_EQ(inScreen.SettledCapture(), inTmux.SettledCapture());
}

}  // namespace
