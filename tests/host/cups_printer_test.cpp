/*
 * Tests the CUPS printer link: it must time out on a missing or silent server, print the card as
 * one raw job through the PC printer BIOS, and report a rejecting queue as an error while keeping
 * the page for a retry. It must also follow LPDEST for the default queue. The CupsQueue fixture
 * provides the test queue, Run for shell commands and Captured for the bytes the queue got.
 */
#include "host/cups_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "card/printer_output.h"
#include "card/record.h"
#include "host/printer_io.h"
#include "support/cups_queue.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

using host::CupsPrinterLink;
using host::CupsServer;
using testing_pc::CupsQueue;
using testing_pc::SilentListener;
using testing_pc::TempDir;

// Status of a link that is ready: not busy and selected, with neither error bit set.
constexpr uint8_t kReady = pc::kPrinterNotBusy | pc::kPrinterSelected;

TEST(CupsPrinter, NoServerIsATimeOutAndThePageIsKept) {
  TempDir dir;
  CupsServer nowhere;
  nowhere.host = dir.File("no-cupsd.sock");
  auto link = std::make_unique<CupsPrinterLink>("PLOVRAW", nowhere);
  CupsPrinterLink& cups = *link;
  EXPECT_EQ(cups.Init(), pc::kPrinterTimeOut);
  cups.Write('A');
  EXPECT_EQ(cups.Write('\f'), pc::kPrinterTimeOut);
  // The form feed that failed is not held, only the page byte 'A' before it.
  EXPECT_EQ(cups.pendingBytes(), 1u) << "the page waits for the form feed to be sent again";

  testing_pc::FakePc fake;
  pc::PrinterBios bios;
  bios.Attach(0, std::move(link));
  fake.pc.printers = &bios;
  int port = -1;
  // A printer that only times out gives 112 here, the same code the queue test gives when no
  // printer is offered.
  EXPECT_EQ(plov::FindPrinter(port), 112);
}

TEST(CupsPrinter, AServerThatNeverAnswersGivesATimeOutNotAHang) {
  host::PrinterFd listener;
  int port = SilentListener(listener);
  ASSERT_GT(port, 0);
  CupsServer silent{"127.0.0.1", port, 500, 1.0};
  CupsPrinterLink cups("PLOVRAW", silent);
  EXPECT_EQ(cups.Init() & pc::kPrinterSelected, 0);
  EXPECT_NE(cups.Init() & pc::kPrinterTimeOut, 0);
  cups.Write('A');
  EXPECT_NE(cups.Write('\f') & pc::kPrinterTimeOut, 0);
}

TEST_F(CupsQueue, PrintsTheCardAsOneRawJobAndReportsARejectingQueue) {
  testing_pc::FakePc fake;
  pc::PrinterBios bios;
  bios.Attach(0, std::make_unique<CupsPrinterLink>("PLOVRAW"));
  fake.pc.printers = &bios;
  // Clears the shared record and the publisher so that the card holds only the last name set
  // below. The record is cleared again at the end, so later tests start from an empty record.
  plov::TheRecord() = {};
  plov::ResetPublisher();
  plov::TheRecord().lastName.Set("Lovelace");
  std::string card = dir_.File("PLOVCARD.TXT");

  ASSERT_EQ(plov::PrintCard(card.c_str()), 0);
  std::string page = TempDir::ReadBytes(card) + "\r\f";
  EXPECT_EQ(Captured(page.size()), page);

  Run("cupsreject PLOVRAW");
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
  // Page, then the 6 kept bytes, then a single form feed (7 bytes in all): the page went out only
  // once.
  EXPECT_EQ(Captured(page.size() + 7), page + "late\r\n\f") << "once, not twice";
  plov::TheRecord() = {};
}

TEST_F(CupsQueue, TheDefaultQueueIsTheUsersOrNone) {
  // LPDEST names the user's default queue without touching the server's.
  setenv("LPDEST", "PLOVRAW", 1);
  EXPECT_TRUE(host::CupsHasDefaultDestination());
  CupsPrinterLink byDefault("");
  EXPECT_EQ(byDefault.Init(), kReady);
  setenv("LPDEST", "PLOVNOSUCHQUEUE", 1);
  EXPECT_FALSE(host::CupsHasDefaultDestination());
  // An LPDEST naming no queue makes Init fail with an I/O error rather than fall back to another
  // queue.
  EXPECT_EQ(byDefault.Init(), pc::kPrinterIoError);
  unsetenv("LPDEST");
}

}  // namespace
