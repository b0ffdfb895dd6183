/*
 * Tests the file printer link. Through MakePrinterBios a card printed on LPT1 lands in a file as
 * the card text plus CR and form feed, and each further card is appended. A missing directory or a
 * removed file is an I/O error, and Init starts a new file. A FIFO with no reader fails, a full
 * one times out without blocking, and a reader that leaves mid-write gives an error. ReaderLeaves
 * wraps a link to close the FIFO's reader after a set number of bytes, so that PrintTextFile meets
 * a printer lost mid-page.
 */
#include "host/file_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "card/printer_output.h"
#include "card/record.h"
#include "host/printers.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

using testing_pc::TempDir;

constexpr uint8_t kReady = pc::kPrinterNotBusy | pc::kPrinterSelected;

TEST(FilePrinter, ThePrintedCardIsTheCardTextWithCrAndFormFeed) {
  testing_pc::FakePc fake;
  TempDir dir;
  std::string out = dir.File("lpt1.prn");
  std::string card = dir.File("PLOVCARD.TXT");
  auto bios =
      host::MakePrinterBios({host::PrinterSetting{host::PrinterSetting::Kind::kFile, out}, {}, {}});
  fake.pc.printers = bios.get();
  plov::TheRecord().firstName.Set("Ada");

  ASSERT_EQ(plov::PrintCard(card.c_str()), 0);
  std::string page = TempDir::ReadBytes(card) + "\r\f";
  EXPECT_GT(page.size(), 1000u);
  EXPECT_EQ(TempDir::ReadBytes(out), page);
  ASSERT_EQ(plov::PrintCard(card.c_str()), 0);
  EXPECT_EQ(TempDir::ReadBytes(out), page + page) << "a second card is appended";
}

TEST(FilePrinter, AFileThatCannotBeWrittenOrWasRemovedIsAnIoError) {
  TempDir dir;
  host::FilePrinterLink missingDir(dir.File("no/such/dir/lpt1.prn"));
  EXPECT_EQ(missingDir.Init(), pc::kPrinterIoError);
  EXPECT_EQ(missingDir.Status(), pc::kPrinterIoError);
  EXPECT_EQ(missingDir.Write('A'), pc::kPrinterIoError);

  std::string path = dir.File("lpt1.prn");
  host::FilePrinterLink link(path);
  ASSERT_EQ(link.Init(), kReady);
  ASSERT_EQ(link.Write('A'), kReady);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  // Once the file is unlinked, Status reports an error, since writes would go to a file nobody can
  // reach.
  EXPECT_EQ(link.Status(), pc::kPrinterIoError) << "bytes would vanish with the file";
  EXPECT_EQ(link.Init(), kReady) << "a new page starts a new file";
  EXPECT_EQ(link.Write('B'), kReady);
  // The new file holds only 'B'; the 'A' went with the removed file.
  EXPECT_EQ(TempDir::ReadBytes(path), "B");
}

TEST(FilePrinter, APipeWithoutReaderFailsAndAFullOneTimesOutWithoutBlocking) {
  TempDir dir;
  std::string fifo = dir.File("printer.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  host::FilePrinterLink link(fifo);
  EXPECT_EQ(link.Init(), pc::kPrinterIoError) << "nobody reads the pipe";

  // Opened non-blocking, so this open returns without waiting for a writer.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(link.Init(), kReady);
  uint8_t status = kReady;
  // The reader never reads, so the pipe fills. The loop stops at the first status other than
  // ready, or after 2^20 bytes.
  for (int i = 0; i < (1 << 20) && status == kReady; ++i) status = link.Write('x');
  EXPECT_EQ(status, kReady | pc::kPrinterTimeOut) << "a pipe nobody empties";

  close(reader);  // the reader goes away mid-page: no SIGPIPE, an error
  EXPECT_EQ(link.Write('x'), pc::kPrinterIoError);
}

// A pipe printer whose reader goes away after a number of bytes.
class ReaderLeaves : public pc::PrinterLink {
 public:
  ReaderLeaves(const std::string& fifo, int reader, int after)
      : inner_(fifo), reader_(reader), after_(after) {}
  ~ReaderLeaves() override {
    if (reader_ >= 0) close(reader_);
  }
  uint8_t Init() override { return inner_.Init(); }
  uint8_t Status() override { return inner_.Status(); }
  // With after_ at 100, the 101st call closes the reader before its write. after_ then keeps going
  // negative, so the reader is closed only once.
  uint8_t Write(uint8_t ch) override {
    if (after_-- == 0) {
      close(reader_);
      reader_ = -1;
    }
    return inner_.Write(ch);
  }

 private:
  host::FilePrinterLink inner_;
  int reader_;
  int after_;
};

TEST(FilePrinter, APrinterLostMidPageEndsThePrintWithAnIoError) {
  testing_pc::FakePc fake;
  TempDir dir;
  std::string fifo = dir.File("printer.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  pc::PrinterBios bios;
  bios.Attach(0, std::make_unique<ReaderLeaves>(fifo, reader, 100));
  fake.pc.printers = &bios;
  std::string card = dir.File("card.txt");
  testing_pc::TempDir::WriteBytes(card, std::string(600, 'c'));
  int port = -1;
  EXPECT_EQ(plov::PrintTextFile(card.c_str(), port), 114);
  // 1000 / 55 is 18 in integer division, so nine pauses add up to 162 on the fake clock before
  // printing stops.
  EXPECT_EQ(fake.platform.clock.totalAdvanced(), 9u * (1000 / 55)) << "nine pauses, then given up";
}

}  // namespace
