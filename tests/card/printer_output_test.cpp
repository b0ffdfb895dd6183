/*
 * Tests printing through a scripted printer BIOS on a fake PC whose clock counts the pauses.
 * FindPrinter is expected to pick the first attached port that is selected and shows no error
 * bits. PrintTextFile sends the file's bytes unchanged, then CR and form feed, and retries each
 * refused byte up to ten tries with one-second pauses between them. Results are 0, 101 for an
 * unreadable or unwritable card, 103 for no port, 112 for no usable printer, and 113 to 115 from
 * the last failing status.
 */
#include "card/printer_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/record.h"
#include "pc/printer_bios.h"
#include "support/fake_platform.h"
#include "support/scripted_printer.h"
#include "support/temp_dir.h"

namespace {

using plov::FindPrinter;
using plov::PrintTextFile;
using testing_pc::ScriptedPrinter;

constexpr uint8_t kReady = ScriptedPrinter::kReady;
constexpr uint8_t kTimeOut = pc::kPrinterTimeOut;
constexpr uint8_t kIoError = pc::kPrinterIoError;
constexpr uint8_t kPaperOut = pc::kPrinterOutOfPaper;
// One second of pauses on the 55 ms tick.
constexpr uint64_t kTicksPerPause = 1000 / 55;

class PrinterOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Printers attach to this BIOS per test; a test may swap in its own BIOS or a null pointer.
    fake_.pc.printers = &bios_;
    path_ = dir_.File("PLOVCARD.TXT");
  }

  ScriptedPrinter& Attach(int port, uint8_t steady = kReady) {
    auto printer = std::make_unique<ScriptedPrinter>(steady);
    ScriptedPrinter& ref = *printer;
    bios_.Attach(port, std::move(printer));
    return ref;
  }

  void Card(const std::string& bytes) { testing_pc::TempDir::WriteBytes(path_, bytes); }

  int Print(int port = -1) { return PrintTextFile(path_.c_str(), port); }

  // Divides the clock's total ticks by 18 (1000 / 55 truncated), giving whole seconds of pause.
  uint64_t pauses() const { return fake_.platform.clock.totalAdvanced() / kTicksPerPause; }

  testing_pc::FakePc fake_;
  pc::PrinterBios bios_;
  testing_pc::TempDir dir_;
  std::string path_;
};

TEST_F(PrinterOutput, NoParallelPortIs103AndAMissingFile101) {
  Card("card\r\n");
  EXPECT_EQ(Print(), 103);
  // A null printer BIOS gives the same 103 as a BIOS with no printers.
  fake_.pc.printers = nullptr;
  EXPECT_EQ(Print(), 103);
  int port = -1;
  EXPECT_EQ(PrintTextFile(dir_.File("absent.txt").c_str(), port), 101);
}

TEST_F(PrinterOutput, FindPrinterTakesTheFirstSelectedPortWithoutErrors) {
  using Ports = std::vector<std::optional<uint8_t>>;
  struct Case {
    const char* what;
    Ports ports;  // LPT1..LPT3 status; nullopt: no printer there
    int result;
    int port;
  };
  const std::optional<uint8_t> none;
  // 0x10 is the selected bit: a status that pairs it with an error bit is passed over, and 0x50
  // still counts because bits 6 and 7 are ignored.
  const Case cases[] = {
      {"LPT1 ready", {kReady, kReady, none}, 0, 0},
      {"LPT2 only", {none, kReady, none}, 0, 1},
      {"LPT3 counted as the only port", {none, none, kReady}, 0, 2},
      {"LPT1 off-line", {0x00, kReady, none}, 0, 1},
      {"errors with selected", {0x10 | kPaperOut, 0x10 | kTimeOut, kReady}, 0, 2},
      {"bits 6 and 7 not looked at", {0x50, none, none}, 0, 0},
      {"nothing usable", {0x00, 0x10 | kIoError, none}, 112, -1},
      {"no port at all", {none, none, none}, 103, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::PrinterBios bios;
    for (int p = 0; p < 3; ++p) {
      if (c.ports[p]) bios.Attach(p, std::make_unique<ScriptedPrinter>(*c.ports[p]));
    }
    fake_.pc.printers = &bios;
    int port = -1;
    EXPECT_EQ(FindPrinter(port), c.result);
    EXPECT_EQ(port, c.port);
  }
}

TEST_F(PrinterOutput, SendsTheFileUntranslatedThenCrAndFormFeed) {
  std::string card = "\r\n    SKYRIFT\r\n\tline\x1a\xff\r\n";
  Card(card);
  ScriptedPrinter& lpt2 = Attach(1);
  Attach(0, 0x00);
  int port = -1;
  EXPECT_EQ(PrintTextFile(path_.c_str(), port), 0);
  EXPECT_EQ(port, 1) << "the found port is handed back";
  EXPECT_EQ(lpt2.printed, card + "\r\f");
  EXPECT_EQ(lpt2.inits, 1);
  // One status query comes from the search, and one more before each write.
  EXPECT_EQ(lpt2.statusQueries, 1 + lpt2.writes) << "the search, then a query before every byte";
  EXPECT_EQ(pauses(), 0u);
}

TEST_F(PrinterOutput, AnEmptyFileStillEjectsThePage) {
  Card("");
  ScriptedPrinter& lpt1 = Attach(0);
  EXPECT_EQ(Print(), 0);
  EXPECT_EQ(lpt1.printed, "\r\f");
}

TEST_F(PrinterOutput, NineTimeOutsInARowAreRiddenOutAndTheCountStartsAgain) {
  Card("AB");
  ScriptedPrinter& lpt1 = Attach(0);
  // Nine time-outs and then success let A through on its tenth try. B then gets a fresh count of
  // ten, which makes 18 failed writes, 18 pauses and 22 writes in all.
  lpt1.writeScript.assign(9, kTimeOut);
  lpt1.writeScript.push_back(kReady);                            // A at last
  lpt1.writeScript.insert(lpt1.writeScript.end(), 9, kTimeOut);  // B nine times
  EXPECT_EQ(Print(), 0);
  EXPECT_EQ(lpt1.printed, "AB\r\f");
  EXPECT_EQ(lpt1.writes, 2 + 18 + 2);
  EXPECT_EQ(pauses(), 18u) << "one second after each failed try";
}

TEST_F(PrinterOutput, TheTenthFailureInARowEndsWithTheCodeOfTheLastStatus) {
  struct Case {
    const char* what;
    std::vector<uint8_t> statuses;  // status queries
    std::vector<uint8_t> writes;    // write answers
    int result;
    std::string printed;
  };
  std::vector<uint8_t> ok3(3, kReady);
  std::vector<uint8_t> nine(9, kTimeOut);
  auto then = [](std::vector<uint8_t> a, std::vector<uint8_t> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Each case fails ten tries in a row on one byte, and a failing status query counts as a failed
  // try, as a refused write does. Bytes already accepted stay printed: A in the first two cases,
  // and ABC plus CR when the form feed is refused.
  const Case cases[] = {
      {"writes time out, then an I/O error", {}, then(then({kReady}, nine), {kIoError}), 114, "A"},
      {"the status query reports paper out", then(then({kReady}, nine), {kPaperOut}), {}, 113, "A"},
      {"all three bits: time-out wins", {}, then(nine, {kTimeOut | kIoError | kPaperOut}), 115, ""},
      {"I/O error over paper out", {}, then(nine, {kIoError | kPaperOut}), 114, ""},
      {"the form feed refused",
       {},
       then(then(ok3, {kReady}), then(nine, {kIoError})),
       114,
       "ABC\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Card("ABC");
    ScriptedPrinter& lpt1 = Attach(0);
    lpt1.statusScript.assign(c.statuses.begin(), c.statuses.end());
    lpt1.writeScript.assign(c.writes.begin(), c.writes.end());
    uint64_t before = pauses();
    EXPECT_EQ(Print(0), c.result);
    EXPECT_EQ(lpt1.printed, c.printed) << "nothing lost, nothing doubled";
    EXPECT_EQ(pauses() - before, 9u) << "nine pauses between ten tries";
  }
}

TEST_F(PrinterOutput, RetriesAcrossBlocksNeitherLoseNorDoubleAByte) {
  std::string card;
  for (int i = 0; i < 700; ++i) card.push_back(static_cast<char>('a' + i % 26));
  Card(card);
  ScriptedPrinter& lpt1 = Attach(0);
  // Every seventh write fails three times over; the status query fails now and then.
  for (size_t i = 0; i < card.size(); ++i) {
    // Three failures on one byte stay below ten, so every seventh byte takes four writes and the
    // file still prints whole.
    if (i % 7 == 3)
      lpt1.writeScript.insert(lpt1.writeScript.end(), {kTimeOut, kIoError, kPaperOut});
    lpt1.writeScript.push_back(kReady);
  }
  // Every third status query reports a time-out, 40 times over.
  for (int i = 0; i < 40; ++i)
    lpt1.statusScript.insert(lpt1.statusScript.end(), {kReady, kReady, kTimeOut});
  EXPECT_EQ(Print(), 0);
  EXPECT_EQ(lpt1.printed, card + "\r\f");
}

TEST_F(PrinterOutput, InitialisationErrorsFollowThePriority) {
  struct Case {
    uint8_t status;
    int result;
  };
  // The initialisation status maps as any other status does, and bits 6 and 7 alone are no error;
  // only a zero result lets X print.
  const Case cases[] = {{kTimeOut | kIoError | kPaperOut | 0x10, 115},
                        {kIoError | kPaperOut, 114},
                        {kPaperOut | 0x10, 113},
                        {0xC0 | 0x10, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(plov::PrinterErrorCode(c.status), c.result) << int{c.status};
    Card("X");
    ScriptedPrinter& lpt1 = Attach(0);
    lpt1.initScript = {c.status};
    EXPECT_EQ(Print(0), c.result) << int{c.status};
    EXPECT_EQ(lpt1.printed, c.result == 0 ? "X\r\f" : "") << int{c.status};
  }
}

TEST_F(PrinterOutput, AFileThatCannotBeReadIsNotPrinted) {
  ScriptedPrinter& lpt1 = Attach(0);
  int port = -1;
  // A directory is refused with 101 before any byte reaches the printer.
  EXPECT_EQ(PrintTextFile(dir_.path().c_str(), port), 101) << "a directory reads as an error";
  EXPECT_EQ(lpt1.printed, "");
}

TEST_F(PrinterOutput, PrintCardRewritesTheCardFirst) {
  ScriptedPrinter& lpt1 = Attach(0);
  Card("an old card");
  // PrintCard writes a fresh card over the old file, then prints exactly what it wrote, ending in
  // CR and form feed.
  EXPECT_EQ(plov::PrintCard(path_.c_str()), 0);
  std::string written = testing_pc::TempDir::ReadBytes(path_);
  EXPECT_NE(written.find("    SKYRIFT\r\n"), std::string::npos);
  EXPECT_EQ(lpt1.printed, written + "\r\f");

  lpt1.printed.clear();
  EXPECT_EQ(plov::PrintCard(dir_.File("missing/PLOVCARD.TXT").c_str()), 101);
  // A card that cannot be written in full, because its directory is missing or the disk is full,
  // gives 101 and prints nothing.
  EXPECT_EQ(plov::PrintCard("/dev/full"), 101) << "a card cut short by a full disk";
  EXPECT_EQ(lpt1.printed, "");
}

}  // namespace
