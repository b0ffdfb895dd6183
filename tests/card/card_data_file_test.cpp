/*
 * Tests WriteCardDataFile, which writes the global registration record and the publisher's product
 * name as one line of 28 tab-separated fields ending in CR LF. The fixture allocates the work
 * buffer before each test and releases it after. The writer is expected to return 0 on success, 1
 * when the file cannot be opened or the buffer is missing, and 2 when a write falls short. Fields
 * splits the line back apart so each test can compare field by field.
 */
#include "card/card_data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "card/record.h"
#include "card/work_buffer.h"
#include "pc/scoped.h"
#include "support/temp_dir.h"

namespace {

using plov::TheRecord;
using plov::WriteCardDataFile;
using testing_pc::TempDir;

class CardDataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test needs the buffer; the failure test releases it early to see the writer refuse.
    ASSERT_TRUE(plov::AllocateWorkBuffer());
    path_ = dir_.File("PLOVAB1234");
  }
  void TearDown() override { plov::ReleaseWorkBuffer(); }

  // The fields of the written line, split on the tabs (line end removed).
  std::vector<std::string> Fields() {
    std::string bytes = TempDir::ReadBytes(path_);
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    std::string line = bytes.substr(0, bytes.size() - 2);
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    // The text after the last tab is the final field, so 27 tabs give 28 fields.
    fields.push_back(line.substr(start));
    return fields;
  }

  TempDir dir_;
  std::string path_;
};

std::string Blanks(size_t n) {
  return std::string(n, ' ');
}

// Only the product name carries text; every other field is blanks padded to its width. Four fields
// stay empty with no padding, which gives the runs of adjacent tabs: the online service, the two
// e-mail parts and the games-purchased count, as the filled test shows.
TEST_F(CardDataFile, AllEmptyRecordGivesTwentyEightPaddedFields) {
  TheRecord().gameTypes.Blank();
  TheRecord().platforms.Blank();
  ASSERT_EQ(WriteCardDataFile(path_.c_str()), 0);
  std::string b21 = Blanks(21);
  std::string expected = "SKYRIFT\t" + b21 + "\t" + b21 + "\t" + b21 + "\t" + b21 + "\t" + b21 +
                         "\t" + Blanks(2) + "\t" + Blanks(10) + "\t" + b21 + "\t" + Blanks(15) +
                         "\t" + Blanks(2) + "\t" + Blanks(2) + "\t\t\t\t" + Blanks(8) + "\t" +
                         Blanks(7) + "\t" + Blanks(4) + "\t" + Blanks(8) + "\t" + b21 + "\t" +
                         Blanks(3) + "\t" + Blanks(3) + "\t" + Blanks(3) + "\t" + Blanks(3) + "\t" +
                         Blanks(4) + "\t" + Blanks(15) + "\t\t" + Blanks(20) + "\r\n";
  EXPECT_EQ(TempDir::ReadBytes(path_), expected);
}

TEST_F(CardDataFile, FilledRecordFieldByField) {
  plov::RegistrationRecord& r = TheRecord();
  r.firstName.Set("Ada");
  r.lastName.Set("Lovelace");
  r.address1.Set("12 Main St");
  r.address2.Set("Apt 4");
  r.city.Set("Springfield");
  r.state.Set("IL");
  r.zip.Set("627041234");
  r.country.Set("Luxembourgville");  // 15 letters, the most the form lets in
  r.phone.Set("2175550123");
  r.onlineService.Set("Compuserve");
  r.emailUser.Set("ada");
  r.emailDomain.Set("example.com");
  r.age.Set("7");
  r.sex.Set("Female");
  r.purchaseDate.Set("030301");
  r.cpu.Set("80486");
  r.memoryMb.Set("16");
  r.videoCard.Set("SVGA");
  r.soundCard.Set("Sound Blaster");
  r.windows.Set("Yes");
  r.modem.Set("No ");
  r.cdRom.Set("Yes");
  r.hardDiskMb.Set("1024");
  r.gameTypes.Set("X X      X     ");
  r.gamesPurchased.Set(">3");
  r.platforms.Set("X                X  ");
  // Thirty characters, written whole and unpadded as the first field.
  plov::ThePublisher().productName.Set("A LONGER PRODUCT NAME OF 30 CH");
  ASSERT_EQ(WriteCardDataFile(path_.c_str()), 0);

  // Widths seen here: names, address lines, city, country and sound card pad to 21, zip to 10,
  // phone to 15, purchase date and video card to 8, CPU to 7, memory and disk to 4. The online
  // service and e-mail parts go out unpadded, and field 24 is three blanks the record here never
  // sets.
  std::vector<std::string> expected = {
      "A LONGER PRODUCT NAME OF 30 CH",
      "Ada                  ",
      "Lovelace             ",
      "12 Main St           ",
      "Apt 4                ",
      "Springfield          ",
      "IL",
      "627041234 ",
      "Luxembourgville      ",  // six blanks before the tab
      "2175550123     ",
      "7 ",
      "Female",
      "Compuserve",
      "ada",
      "example.com",
      "030301  ",
      "80486  ",
      "16  ",
      "SVGA    ",
      "Sound Blaster        ",
      "Yes",
      "No ",
      "Yes",
      "   ",
      "1024",
      "X X      X     ",
      ">3",
      "X                X  ",
  };
  EXPECT_EQ(Fields(), expected);
  std::string bytes = TempDir::ReadBytes(path_);
  EXPECT_EQ(bytes.find('\r'), bytes.size() - 2) << "one line end, at the end";
  EXPECT_EQ(bytes.find('\n'), bytes.size() - 1);
}

// Colons, commas and semicolons become blanks, in both the file and the record, in the names,
// address lines, city, state, zip, country, phone and purchase date. The online service, e-mail
// parts, sound card and games-purchased count keep them.
TEST_F(CardDataFile, BlanksSeparatorsInTheTenAddressFieldsOnlyAndInTheRecordItself) {
  plov::RegistrationRecord& r = TheRecord();
  const char* marked = "a:b,c;d";
  for (auto* f : {&r.firstName, &r.lastName, &r.address1, &r.address2, &r.city}) f->Set(marked);
  r.state.Set(";:");
  r.zip.Set("12345,678");
  r.country.Set(marked);
  r.phone.Set("555;0123");
  r.purchaseDate.Set("01:02;");
  r.onlineService.Set(marked);
  r.emailUser.Set(marked);
  r.emailDomain.Set(marked);
  r.soundCard.Set(marked);
  r.gamesPurchased.Set(",;");
  ASSERT_EQ(WriteCardDataFile(path_.c_str()), 0);

  std::vector<std::string> f = Fields();
  ASSERT_EQ(f.size(), 28u);
  for (int i : {1, 2, 3, 4, 5}) EXPECT_EQ(f[i], "a b c d              ") << "field " << i + 1;
  EXPECT_EQ(f[6], "  ");
  EXPECT_EQ(f[7], "12345 678 ");
  EXPECT_EQ(f[8], "a b c d              ");
  EXPECT_EQ(f[9], "555 0123       ");
  EXPECT_EQ(f[15], "01 02   ");
  for (int i : {12, 13, 14}) EXPECT_EQ(f[i], marked) << "field " << i + 1;
  EXPECT_EQ(f[19], "a:b,c;d              ");
  EXPECT_EQ(f[26], ",;");
  // The card text written afterwards shows the blanked values.
  EXPECT_STREQ(r.lastName.c_str(), "a b c d");
  EXPECT_STREQ(r.purchaseDate.c_str(), "01 02 ");
  EXPECT_STREQ(r.emailUser.c_str(), marked);
}

// The tab becomes a blank and ESC, BEL and DEL are dropped, leaving "Sky Rift[2J!", while the
// stored name keeps every byte.
TEST_F(CardDataFile, ControlCharactersOfTheProductNameStayOutOfTheLine) {
  pc::Scoped<plov::PublisherInfo> publisher;
  plov::ThePublisher().productName.Set("Sky\tRift\x1b[2J\a\x7f!");
  ASSERT_EQ(WriteCardDataFile(path_.c_str()), 0);
  std::vector<std::string> f = Fields();
  ASSERT_EQ(f.size(), 28u);
  EXPECT_EQ(f[0], "Sky Rift[2J!");
  EXPECT_STREQ(plov::ThePublisher().productName.c_str(), "Sky\tRift\x1b[2J\a\x7f!")
      << "the screen keeps the name as given";
}

// The second write, made while `blank` is in scope, must leave no trace of the first write's
// values.
TEST_F(CardDataFile, WritingAgainReplacesTheEarlierContent) {
  TheRecord().firstName.Set("Someone");
  TheRecord().onlineService.Set("America Online");
  ASSERT_EQ(WriteCardDataFile(path_.c_str()), 0);
  {
    pc::Scoped<plov::RegistrationRecord> blank;
    ASSERT_EQ(WriteCardDataFile(path_.c_str()), 0);
  }
  std::string bytes = TempDir::ReadBytes(path_);
  EXPECT_EQ(bytes.find("Someone"), std::string::npos);
  EXPECT_EQ(bytes.find("Online"), std::string::npos);
  EXPECT_EQ(Fields().size(), 28u);
}

// Open failures return 1 and leave the record's semicolon unblanked; /dev/full opens but refuses
// every write, which must return 2.
TEST_F(CardDataFile, UnwritablePlacesAndAMissingBufferFailWithoutTouchingTheRecord) {
  TheRecord().lastName.Set("O;Brien");
  EXPECT_EQ(WriteCardDataFile(dir_.File("missing/PLOVAB1234").c_str()), 1);
  EXPECT_EQ(WriteCardDataFile(dir_.path().c_str()), 1) << "a directory is no file";
  EXPECT_STREQ(TheRecord().lastName.c_str(), "O;Brien");

  EXPECT_EQ(WriteCardDataFile("/dev/full"), 2) << "a full disk is a short write";

  // Without the work buffer the writer must fail with 1 before creating the file.
  plov::ReleaseWorkBuffer();
  EXPECT_EQ(WriteCardDataFile(path_.c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
