/*
 * Tests the CUPS printer link end to end against a test queue. With no server, or a server that
 * never answers, the link reports a time-out instead of hanging. Each queue test attaches a
 * CupsPrinterLink to port 0 of a PrinterBios hooked into a FakePc, so PrintCard and PrintTextFile
 * reach it, and reads back what the queue received with the fixture's Captured. A page held by a
 * rejecting or cancelling queue comes back as an I/O error, and the link keeps it for the next
 * form feed. The last test renders the PDF a PDF queue makes of the card and compares it with what
 * lp makes of the same card text.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "card/printer_output.h"
#include "card/record.h"
#include "host/cups_printer.h"
#include "host/printer_io.h"
#include "support/cups_queue.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

using host::CupsPrinterLink;
using host::CupsServer;
using testing_pc::CupsQueue;
using testing_pc::SilentListener;
using testing_pc::TempDir;

// Status of a link that is ready: not busy and selected, with no time-out or error bit.
constexpr uint8_t kReady = pc::kPrinterNotBusy | pc::kPrinterSelected;

TEST(CupsPrinter, NoServerIsATimeOutAndThePageIsKept) {
  TempDir dir;
  CupsServer nowhere;
  // A socket path inside a fresh temp directory, where no server listens.
  nowhere.host = dir.File("no-cupsd.sock");
  auto link = std::make_unique<CupsPrinterLink>("PLOVRAW", nowhere);
  CupsPrinterLink& cups = *link;
  EXPECT_EQ(cups.Init(), pc::kPrinterTimeOut);
  cups.Write('A');
  EXPECT_EQ(cups.Write('\f'), pc::kPrinterTimeOut);
  // The form feed ends the page and tries to send it; after the time-out the link still holds the
  // one byte 'A', and the form feed is not counted in pendingBytes.
  EXPECT_EQ(cups.pendingBytes(), 1u) << "the page waits for the form feed to be sent again";

  testing_pc::FakePc fake;
  pc::PrinterBios bios;
  bios.Attach(0, std::move(link));
  fake.pc.printers = &bios;
  int port = -1;
  // A link that times out gives 112, the code the queue test below expects when no printer is
  // offered.
  EXPECT_EQ(plov::FindPrinter(port), 112);
}

TEST(CupsPrinter, AServerThatNeverAnswersGivesATimeOutNotAHang) {
  posix::UniqueFd listener;
  // The listener stays open for the whole test, so connections to the port are taken but never
  // answered.
  int port = SilentListener(listener);
  ASSERT_GT(port, 0);
  CupsServer silent{"127.0.0.1", port, 500, 1.0};
  CupsPrinterLink cups("PLOVRAW", silent);
  EXPECT_EQ(cups.Init() & pc::kPrinterSelected, 0);
  EXPECT_NE(cups.Init() & pc::kPrinterTimeOut, 0);
  cups.Write('A');
  EXPECT_NE(cups.Write('\f') & pc::kPrinterTimeOut, 0);
}

// The card text is written to PLOVCARD.TXT and printed; the queue must get exactly that text plus
// CR and form feed, and Captured waits for that many bytes.
TEST_F(CupsQueue, PrintsTheCardAsOneRawJobAndReportsARejectingQueue) {
  testing_pc::FakePc fake;
  pc::PrinterBios bios;
  bios.Attach(0, std::make_unique<CupsPrinterLink>("PLOVRAW"));
  fake.pc.printers = &bios;
  plov::TheRecord().lastName.Set("Lovelace");
  std::string card = dir_.File("PLOVCARD.TXT");

  ASSERT_EQ(plov::PrintCard(card.c_str()), 0);
  std::string page = TempDir::ReadBytes(card) + "\r\f";
  EXPECT_EQ(Captured(page.size()), page);

  Run("cupsreject PLOVRAW");
  // Once the queue rejects jobs, PrintCard gives 112 and PrintTextFile gives 114, as the two
  // expectations require.
  EXPECT_EQ(plov::PrintCard(card.c_str()), 112) << "not offered as a printer";
  int port = 0;
  EXPECT_EQ(plov::PrintTextFile(card.c_str(), port), 114);

  // The queue starts rejecting between the page's first byte and its end.
  Run("cupsaccept PLOVRAW");
  CupsPrinterLink link("PLOVRAW");
  ASSERT_EQ(link.Init(), kReady);
  for (char c : std::string("late\r\n")) link.Write(static_cast<uint8_t>(c));
  Run("cupsreject PLOVRAW");
  EXPECT_EQ(link.Write('\f'), pc::kPrinterIoError);
  Run("cupsaccept PLOVRAW");
  EXPECT_EQ(link.Write('\f'), kReady) << "the kept page goes out on the next try";
  // The queue holds the first card followed by the 6 kept bytes and one form feed: 6 + 1 = 7
  // bytes. So the retried page went out once, and the failed form feed was not kept.
  EXPECT_EQ(Captured(page.size() + 7), page + "late\r\n\f") << "once, not twice";
}

// Every check is an EXPECT, so a failure still reaches unsetenv, and LPDEST does not leak into
// later tests.
TEST_F(CupsQueue, TheDefaultQueueIsTheUsersOrNone) {
  // LPDEST names the user's default queue without touching the server's.
  setenv("LPDEST", "PLOVRAW", 1);
  EXPECT_TRUE(host::CupsHasDefaultDestination());
  CupsPrinterLink byDefault("");
  EXPECT_EQ(byDefault.Init(), kReady);
  setenv("LPDEST", "PLOVNOSUCHQUEUE", 1);
  EXPECT_FALSE(host::CupsHasDefaultDestination());
  // The same link asks for the default queue again on each Init, so changing LPDEST between calls
  // changes the result.
  EXPECT_EQ(byDefault.Init(), pc::kPrinterIoError);
  unsetenv("LPDEST");
}

// The first page of a PDF file rendered in grey at a low resolution: its
// width, height and pixels (0 black to 255 white).
struct Page {
  int width = 0;
  int height = 0;
  std::string pixels;

  // Counts pixels darker than mid grey, that is, any value below 128.
  size_t Inked() const {
    return static_cast<size_t>(std::count_if(pixels.begin(), pixels.end(),
                                             [](char p) { return static_cast<uint8_t>(p) < 128; }));
  }
};

// Paths go into the shell inside single quotes. pdftoppm renders page 1 only, in grey at 40 dpi,
// into base.pgm. On a header that does not parse, a failure is added and an empty Page is
// returned.
Page RenderFirstPage(const std::string& pdf, const std::string& base) {
  std::string command =
      "pdftoppm -gray -r 40 -f 1 -l 1 -singlefile '" + pdf + "' '" + base + "' 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string bytes = TempDir::ReadBytes(base + ".pgm");
  Page page;
  int maxValue = 0;
  int consumed = 0;
  if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &page.width, &page.height, &maxValue,
                  &consumed) != 3) {
    ADD_FAILURE() << "no grey map from " << pdf;
    return page;
  }
  // %n gives the offset where the header's max value ends; one whitespace byte follows it. The
  // size check below holds only with one byte per pixel.
  page.pixels = bytes.substr(static_cast<size_t>(consumed) + 1);
  EXPECT_EQ(page.pixels.size(), static_cast<size_t>(page.width) * page.height);
  return page;
}

TEST_F(CupsQueue, APdfPrinterGetsTheCardAsLpPrintsItsText) {
  if (!HasPdfQueue()) GTEST_SKIP() << "no PDF printer queue (printer-driver-cups-pdf, root)";
  testing_pc::FakePc fake;
  pc::PrinterBios bios;
  bios.Attach(0, std::make_unique<CupsPrinterLink>("PLOVPDF"));
  fake.pc.printers = &bios;
  plov::TheRecord().lastName.Set("Lovelace");
  plov::TheRecord().city.Set("London");
  std::string card = dir_.File("PLOVCARD.TXT");

  ASSERT_EQ(plov::PrintCard(card.c_str()), 0);
  std::vector<std::string> printed = PdfFiles(1);
  ASSERT_EQ(printed.size(), 1u);
  Run("lp -d PLOVPDF '" + card + "'");
  std::vector<std::string> both = PdfFiles(2);
  ASSERT_EQ(both.size(), 2u);

  Page ours = RenderFirstPage(both[0], dir_.File("ours"));
  Page lp = RenderFirstPage(both[1], dir_.File("lp"));
  EXPECT_GT(ours.Inked(), 500u) << "the page is not blank";
  ASSERT_EQ(ours.width, lp.width);
  ASSERT_EQ(ours.height, lp.height);
  size_t differing = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i) differing += ours.pixels[i] != lp.pixels[i];
  // At most one pixel in a thousand may differ: with 100000 pixels, up to 100.
  EXPECT_LE(differing, ours.pixels.size() / 1000) << "the page differs from lp's";
}

TEST_F(CupsQueue, AJobTheQueueCancelsIsAPrinterErrorAndThePageIsKept) {
  // The queue holds every job until it is cancelled from outside.
  Run("lpadmin -p PLOVRAW -o job-hold-until-default=indefinite");
  // Checks lpstat every 100 ms, for up to 30000 ms, until a job shows in PLOVRAW, then cancels
  // every job in that queue.
  std::thread canceller([] {
    testing_pc::WaitUntil(
        [] { return std::system("test -n \"$(lpstat -o PLOVRAW 2>/dev/null)\"") == 0; }, 30000,
        100);
    std::system("cancel -a PLOVRAW >/dev/null 2>&1");
  });
  CupsPrinterLink link("PLOVRAW");
  ASSERT_EQ(link.Init(), kReady);
  for (char c : std::string("held\r\n")) link.Write(static_cast<uint8_t>(c));
  // The form feed sends the held job and returns only once the queue has cancelled it. The thread
  // is joined before the checks.
  uint8_t result = link.Write('\f');
  canceller.join();
  EXPECT_EQ(result, pc::kPrinterIoError);
  // The six bytes of "held\r\n" stay in the link.
  EXPECT_EQ(link.pendingBytes(), 6u) << "kept for another try";

  // Holding is turned off so that the retried page prints, giving those 6 bytes plus the form
  // feed.
  Run("lpadmin -p PLOVRAW -o job-hold-until-default=no-hold");
  EXPECT_EQ(link.Write('\f'), kReady);
  EXPECT_EQ(Captured(7), "held\r\n\f");
}

}  // namespace
