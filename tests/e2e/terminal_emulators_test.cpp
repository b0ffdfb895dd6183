// The real card in real terminal emulators: xterm on a virtual X display,
// driven by real key presses (Shift and Caps Lock known apart), and GNU
// screen under an xterm description whose optional codes it lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
// held: Caps Lock gives the same capital B, and must not count. kitty tells
// through its own keyboard protocol, xterm through modifyOtherKeys.
TEST(TerminalEmulators, ShiftAndCapsLockAreToldApartAtTheSendFailure) {
  using Emulator = XTerminal::Emulator;
  struct Case {
    Emulator emulator;
    const char* keys;
    const char* counts;
  } cases[] = {{Emulator::kXterm, "Caps_Lock b", "counts=1 0 0"},
               {Emulator::kXterm, "shift+b", "counts=1 1 0"},
               {Emulator::kKitty, "Caps_Lock b", "counts=1 0 0"},
               {Emulator::kKitty, "shift+b", "counts=1 1 0"}};
  if (!XTerminal::Available(Emulator::kXterm))
    GTEST_SKIP() << "Xvfb, xterm, xdotool or script is missing";
  for (const Case& c : cases) {
    std::string what = std::string(XTerminal::Name(c.emulator)) + " " + c.keys;
    if (!XTerminal::Available(c.emulator)) {
      std::printf("%s: not installed, not tried\n", what.c_str());
      continue;
    }
    TempDir dir;
    XTerminal terminal(FailingSendCommand(dir), {}, c.emulator);
    // kitty draws through OpenGL in software on the virtual display and now
    // and then does not come up on a loaded machine: it is tried where it
    // starts; xterm must.
    if (c.emulator == Emulator::kKitty && !terminal.started()) {
      std::printf("%s: the window did not come up, not tried\n", what.c_str());
      continue;
    }
    ASSERT_TRUE(terminal.started()) << what;
    ASSERT_TRUE(terminal.WaitForOutput("Register Later", 0, 20000)) << what;
    terminal.Keys("Return");
    ASSERT_TRUE(terminal.WaitForOutput("outside line")) << what;
    terminal.Keys("Return");
    ASSERT_TRUE(terminal.WaitForOutput("Transmission Problem!", 0, 30000)) << what;
    terminal.Keys(c.keys);
    ASSERT_EQ(terminal.WaitForEnd(), 0) << what;
    EXPECT_NE(TempDir::ReadBytes(dir.File("PLOVCARD.INI")).find(c.counts), std::string::npos)
        << what << ": " << TempDir::ReadBytes(dir.File("PLOVCARD.INI")) << "\nsent "
        << testing::PrintToString(terminal.Input());
    // kitty complains of the modifyOtherKeys request only when its answer
    // came after the card stopped waiting for it (a window slow to start).
    if (terminal.EmulatorLog().find("modifyOtherKeys") != std::string::npos)
      std::printf("%s: the terminal answered after the wait\n", what.c_str());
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

// The screen a byte stream leaves, as lines of text: cursor addressing,
// moves along the row, the repeat, carriage return, line feed, and the
// line-drawing set (boxes as '+', '-', '|', shades as '#'); colours and
// modes are passed over.
std::vector<std::string> ScreenOf(const std::string& bytes) {
  std::vector<std::string> rows(25, std::string(80, ' '));
  int row = 0, col = 0;
  bool acs = false;
  char last = ' ';
  auto put = [&](char c) {
    if (col >= 80) col = 0, row = std::min(row + 1, 24);
    rows[static_cast<size_t>(row)][static_cast<size_t>(col++)] = c;
    last = c;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size()) {
      char kind = bytes[i + 1];
      if (kind == '(' && i + 2 < bytes.size()) {
        acs = bytes[i + 2] == '0';
        i += 2;
      } else if (kind == '[') {
        size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        if (end >= bytes.size()) break;
        std::string params = bytes.substr(i + 2, end - i - 2);
        int a = std::atoi(params.c_str());
        size_t semi = params.find(';');
        int b = semi == std::string::npos ? 1 : std::atoi(params.c_str() + semi + 1);
        bool plain = params.empty() || std::isdigit(static_cast<unsigned char>(params[0]));
        switch (plain ? bytes[end] : 0) {
          case 'H':
            row = std::max(a, 1) - 1, col = std::max(b, 1) - 1;
            break;
          case 'C':
            col += std::max(a, 1);
            break;
          case 'G':
            col = std::max(a, 1) - 1;
            break;
          case 'b':
            for (int n = 0; n < std::max(a, 1); ++n) put(last);
            break;
          default:
            break;
        }
        i = end;
      } else {
        ++i;  // ESC = and the like
      }
    } else if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      row = std::min(row + 1, 24);
    } else if (c >= 0x20 && c < 0x7F) {
      char shown = static_cast<char>(c);
      if (acs) {
        static const std::string kLines = "lkmjtuvwn";
        shown = c == 'q'                                                 ? '-'
                : c == 'x'                                               ? '|'
                : c == 'a' || c == '0'                                   ? '#'
                : kLines.find(static_cast<char>(c)) != std::string::npos ? '+'
                                                                         : '?';
      }
      put(shown);
    }
  }
  return rows;
}

// A tmux capture of a UTF-8 screen with boxes and shades as ScreenOf shows
// them.
std::vector<std::string> Flattened(const std::string& capture) {
  std::vector<std::string> rows;
  std::string line;
  for (size_t i = 0; i < capture.size();) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      rows.push_back(line + std::string(80 - std::min<size_t>(80, line.size()), ' '));
      line.clear();
      ++i;
    } else if (c < 0x80) {
      line += static_cast<char>(c);
      ++i;
    } else {  // box drawing U+2500-257F, shades U+2580-259F: E2 94/95/96 xx
      unsigned char second = static_cast<unsigned char>(capture[i + 1]);
      unsigned char third = static_cast<unsigned char>(capture[i + 2]);
      int cp = 0x2000 + ((second & 0x3F) << 6) + (third & 0x3F);
      if (cp == 0x2500 || cp == 0x2550)
        line += '-';
      else if (cp == 0x2502 || cp == 0x2551)
        line += '|';
      else if (cp >= 0x2580)
        line += '#';
      else
        line += '+';
      i += 3;
    }
  }
  rows.resize(25, std::string(80, ' '));
  return rows;
}

// xterm in a C locale (an 8-bit terminal): nothing above 7Fh reaches it,
// and the first screen reads as the UTF-8 one does.
TEST(TerminalEmulators, XtermInACLocaleGetsAsciiAndTheLineDrawingSet) {
  if (!XTerminal::Available() || !TmuxSession::Available())
    GTEST_SKIP() << "Xvfb, xterm, xdotool, script or tmux is missing";
  TempDir dir, utf8Dir;
  XTerminal xterm(testing_pc::CardExecCommand(dir.path().string()),
                  {"LC_ALL=C", "LANG=C", "TERM=xterm"});
  ASSERT_TRUE(xterm.started());
  ASSERT_TRUE(xterm.WaitForOutput("Register Later")) << xterm.Output();
  std::string output = xterm.SettledOutput();
  size_t high = 0;
  for (char b : output) high += static_cast<unsigned char>(b) >= 0x80;
  EXPECT_EQ(high, 0u) << "bytes above 7Fh sent";
  EXPECT_NE(output.find("\x1b(0"), std::string::npos) << "the line-drawing set is used";

  TmuxSession utf8(
      testing_pc::CardShellCommand(utf8Dir.path().string(), {"LC_ALL=C.UTF-8", "TERM=xterm"}));
  ASSERT_TRUE(utf8.WaitFor("Register Later", 20000)) << utf8.Capture();
  std::vector<std::string> want = Flattened(utf8.SettledCapture());
  std::vector<std::string> got = ScreenOf(output.substr(output.find("\n") + 1));
  for (size_t r = 0; r < 25; ++r) EXPECT_EQ(got[r], want[r]) << "row " << r;
}

}  // namespace
