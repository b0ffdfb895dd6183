// The real card in a real terminal: a whole card typed through the five
// forms, the card data file it writes, and the card printed on a file
// printer and through a CUPS queue.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/card_process.h"
#include "support/card_typing.h"
#include "support/cups_queue.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testing_pc::TempDir;
using testing_pc::TmuxSession;

// All four serial ports get empty settings, and LPT1 gets the printer target the test passes
// ("file:<path>", "cups:PLOVRAW" or empty).
std::string Card(const std::string& dir, const std::string& printer) {
  return testing_pc::CardShellCommand(dir, {"PLOVCARD_COM1=", "PLOVCARD_COM2=", "PLOVCARD_COM3=",
                                            "PLOVCARD_COM4=", "PLOVCARD_LPT1=" + printer});
}

// Types the card, checks the data file at the method choice, prints, and
// confirms the print; returns the card text the run wrote.
std::string TypeAndPrint(const TmuxSession& tmux, const TempDir& dir) {
  // The purchase date is the day the form opened: the day before the typing
  // or the day after it, should the run cross midnight.
  const std::string before = testing_pc::TodayMMDDYY();
  // The failure text is filled in by TypeCompleteCard and printed only if typing fails.
  std::string failure;
  EXPECT_TRUE(testing_pc::TypeCompleteCard(tmux, &failure)) << failure;
  // Read while the method choice is up, before printing removes the data file.
  const std::string data = TempDir::ReadBytes(dir.File("PLOVAA.AAA"));
  const std::string after = testing_pc::TodayMMDDYY();
  // Expects the data for the date read before typing if it matches that, and otherwise the date
  // read after, to allow for a run across midnight.
  EXPECT_EQ(data, testing_pc::ExpectedCardData(
                      data == testing_pc::ExpectedCardData(before) ? before : after));
  // 'p' chooses printing at the method choice.
  tmux.Send("p");
  EXPECT_TRUE(tmux.WaitFor("Your registration card has been printed.", 30000)) << tmux.Capture();
  tmux.Send("Enter");
  EXPECT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();
  return TempDir::ReadBytes(dir.File("PLOVCARD.TXT"));
}

// The file printer gets the card text followed by CR and form feed. The counters become "1 1 0",
// and the data file is removed afterwards.
TEST(EndToEnd, TypedCardIsWrittenAndPrintedOnAFilePrinter) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string printed = dir.File("printer.out");
  TmuxSession tmux(Card(dir.path().string(), "file:" + printed));
  ASSERT_TRUE(tmux.started());
  std::string text = TypeAndPrint(tmux, dir);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("John"), std::string::npos);
  EXPECT_EQ(TempDir::ReadBytes(printed), text + "\r\f");
  EXPECT_EQ(TempDir::ReadBytes(dir.File("PLOVCARD.INI")),
            "[STAMP]\r\nname=SKYRIFT\r\ncounts=1 1 0\r\n");
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI PLOVCARD.TXT printer.out") << "the data file is gone";
}

// Pressing 'b' at the method choice leaves the counters at "1 0 1"; the card text file is kept.
TEST(EndToEnd, BypassAtTheMethodChoiceCountsADecline) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession tmux(Card(dir.path().string(), ""));
  ASSERT_TRUE(tmux.started());
  std::string failure;
  ASSERT_TRUE(testing_pc::TypeCompleteCard(tmux, &failure)) << failure;
  tmux.Send("b");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();
  EXPECT_EQ(TempDir::ReadBytes(dir.File("PLOVCARD.INI")),
            "[STAMP]\r\nname=SKYRIFT\r\ncounts=1 0 1\r\n");
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI PLOVCARD.TXT");
}

// The product name in the settings file holds TAB, ESC and BEL. The data file must have the TAB
// turned to a space and ESC and BEL dropped, while the printable "[5i" stays.
TEST(EndToEnd, ControlCharactersInTheProductNameStayOutOfTheCardsFiles) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string printed = dir.File("printer.out");
  {
    FILE* ini = std::fopen(dir.File("PLOVCARD.INI").c_str(), "wb");
    ASSERT_NE(ini, nullptr);
    // fputs is enough here because the bytes contain no NUL.
    std::fputs("[STAMP]\r\nname=SKY\tRIFT\x1b[5i\a\r\ncounts=0 0 0\r\n", ini);
    std::fclose(ini);
  }
  TmuxSession tmux(Card(dir.path().string(), "file:" + printed));
  ASSERT_TRUE(tmux.started());
  const std::string before = testing_pc::TodayMMDDYY();
  std::string failure;
  ASSERT_TRUE(testing_pc::TypeCompleteCard(tmux, &failure)) << failure;
  std::string data = TempDir::ReadBytes(dir.File("PLOVAA.AAA"));
  auto expect = [](const std::string& date) {
    std::string line = testing_pc::ExpectedCardData(date);
    // Keeps the expected line from its first TAB onward and puts the cleaned name in front of it.
    return "SKY RIFT[5i" + line.substr(line.find('\t'));
  };
  std::string expected = expect(before);
  if (data != expected) expected = expect(testing_pc::TodayMMDDYY());  // past midnight
  EXPECT_EQ(data, expected);
  tmux.Send("p");
  ASSERT_TRUE(tmux.WaitFor("Your registration card has been printed.", 30000)) << tmux.Capture();
  tmux.Send("Enter");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();
  std::string text = TempDir::ReadBytes(dir.File("PLOVCARD.TXT"));
  // rfind from position 0 tests that the card text starts with this line.
  EXPECT_EQ(text.rfind("\r\n    SKY RIFT[5i\r\n", 0), 0u) << text;
  // Checks both the card text and the printer output: neither may hold ESC, BEL or DEL.
  for (const std::string& bytes : {text, TempDir::ReadBytes(printed)})
    for (char c : std::string("\x1b\a\x7f")) EXPECT_EQ(bytes.find(c), std::string::npos) << c;
}

// Uses the CupsQueue support fixture unchanged, for the queue and what it captured.
class CardThroughCups : public testing_pc::CupsQueue {};

TEST_F(CardThroughCups, TypedCardReachesTheQueueByteForByte) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession tmux(Card(dir.path().string(), "cups:PLOVRAW"));
  ASSERT_TRUE(tmux.started());
  std::string text = TypeAndPrint(tmux, dir);
  ASSERT_FALSE(text.empty());
  // Expects the queue to have captured the card text plus the two bytes CR and form feed.
  EXPECT_EQ(Captured(text.size() + 2), text + "\r\f");
}

}  // namespace
