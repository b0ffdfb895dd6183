/*
 * Tests WriteCardTextFile, which prints the registration record as a 53-line card with CR LF line
 * ends. Each label is right-aligned to end at column 23, followed by ": " and the value from
 * column 26. The date line comes from a CalendarDate argument or, without one, from the PC clock.
 * Lines reads the file back and checks its line ends, and Value picks the text after a label.
 * Success is 0, an open failure 1 and a short write 2.
 */
#include "card/card_text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/record.h"
#include "pc/clock.h"
#include "pc/scoped.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

using plov::CalendarDate;
using plov::TheRecord;
using plov::WriteCardTextFile;
using testing_pc::TempDir;

const CalendarDate kMarch3rd2001{2001, 3, 3};

class CardTextFile : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_.File("PLOVCARD.TXT"); }

  // The written card as lines; every line must end in CR LF.
  std::vector<std::string> Lines() {
    std::string bytes = TempDir::ReadBytes(path_);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "text after the last CR LF";
    for (const std::string& line : lines) {
      // The length of 4 keeps the NUL in the set; built from the bare literal, the string would
      // stop before it.
      EXPECT_EQ(line.find_first_of(std::string("\r\n\f\0", 4)), std::string::npos) << line;
    }
    return lines;
  }

  // The value printed on card line number (1-based) after its label.
  std::string Value(int number) {
    std::vector<std::string> lines = Lines();
    EXPECT_GE(lines.size(), static_cast<size_t>(number));
    // Column 26 is where values start; a short file yields "" after the failed expectation instead
    // of throwing out_of_range.
    return lines.size() >= static_cast<size_t>(number) ? lines[number - 1].substr(26) : "";
  }

  TempDir dir_;
  std::string path_;
};

void FillTypicalRecord() {
  plov::RegistrationRecord& r = TheRecord();
  r.firstName.Set("Ada");
  r.lastName.Set("Lovelace");
  r.address1.Set("12 Main St");
  r.address2.Set("Apt 4");
  r.city.Set("Springfield");
  r.state.Set("IL");
  r.zip.Set("627041234");
  r.country.Set("USA");
  r.phone.Set("2175550123");
  r.onlineService.Set("Compuserve");
  r.emailUser.Set("ada");
  r.emailDomain.Set("example.com");
  r.sex.Set("Female");
  r.age.Set("36");
  r.purchaseDate.Set("030301");
  r.cpu.Set("80486");
  r.memoryMb.Set("16");
  r.videoCard.Set("SVGA");
  r.soundCard.Set("Sound Blaster");
  r.windows.Set("Yes");
  r.modem.Set("No ");
  r.cdRom.Set("Yes");
  r.joystick.Set("No ");
  r.hardDiskMb.Set("1024");
  r.gameTypes.Set("X X      X     ");
  r.gamesPurchased.Set(">3");
  r.platforms.Set("X      X         X  ");
}

TEST_F(CardTextFile, TypicalCardLineByLine) {
  FillTypicalRecord();
  ASSERT_EQ(WriteCardTextFile(path_.c_str(), kMarch3rd2001), 0);
  // Marks are read down each column. The game-type X marks at indexes 0, 2 and 9 fall on the
  // first, third and tenth labels counted column by column, and the platform X marks at 0, 7 and
  // 17 fall on the first, eighth and eighteenth; the last five game-type characters have no label.
  // The zip prints as 5-4, the phone as 3-3-4, memory and disk with " MB", and the e-mail parts
  // joined by @.
  std::vector<std::string> expected = {
      "",
      "    SKYRIFT",
      "    Quillmark Productions, Inc.",
      "    Registration Card       Today's date: 03-03-01",
      "",
      "    Please mail this registration card to:",
      "",
      "\t\t\tQuillmark Software Registration",
      "\t\t\t1250 Harbor Point Drive",
      "\t\t\tPort Alder, WA 98370",
      "",
      "    or, FAX this sheet (NO COVER SHEET REQUIRED) to:  (360)-555-0147",
      "",
      "",
      "                    Name: Ada Lovelace",
      "                 Address: 12 Main St",
      "                          Apt 4",
      "                    City: Springfield",
      "                   State: IL",
      "                     Zip: 62704-1234",
      "                 Country: USA",
      "              Home Phone: 217-555-0123",
      "          Online Service: Compuserve",
      "          E-Mail Address: ada@example.com",
      "                     Sex: Female",
      "                     Age: 36",
      "           Purchase Date: 03-03-01",
      "",
      "                     CPU: 80486",
      "                  Memory: 16 MB",
      "              Video Card: SVGA",
      "              Sound Card: Sound Blaster",
      "                 Windows: Yes",
      "                   Modem: No ",
      "            CD-ROM Drive: Yes",
      "                Joystick: No ",
      "         Hard Disk Space: 1024 MB",
      "",
      "                  Action: X           Sports:  ",
      "                Strategy:         Simulation:  ",
      "               Adventure: X         Fighting:  ",
      "            Role-Playing:            Fantasy:  ",
      "                 Shooter:              Other: X",
      "",
      " Games purchased in the last month: >3",
      "",
      "",
      "                     3DO: X        Game Gear:               NES:  ",
      "                    32-X:           Game Boy: X          Saturn:  ",
      "                   Amiga:            Genesis:           Sega CD:  ",
      "                   CD-32:             Jaguar:         Sony PS-X:  ",
      "                    CD-i:               Lynx:              SNES:  ",
      "                    CDTV:          Macintosh:             Other: X",
  };
  EXPECT_EQ(Lines(), expected);
}

TEST_F(CardTextFile, ControlCharactersOfTheProductNameNeverReachTheCard) {
  pc::Scoped<plov::PublisherInfo> publisher;
  // Split into two literals because "\x1bE" would read E as a further hex digit of the same
  // escape.
  plov::ThePublisher().productName.Set(
      "\x1b"
      "E\tSKY\aRIFT\x0c");
  ASSERT_EQ(WriteCardTextFile(path_.c_str(), kMarch3rd2001), 0);
  std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  // ESC, BEL and form feed vanish, and the tab becomes a blank.
  EXPECT_EQ(lines[1], "    E SKYRIFT");
}

TEST_F(CardTextFile, LabelsStandInTheirColumnsWhateverTheValues) {
  // Long values and an unfilled record must not move a label or a mark.
  for (bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "filled" : "empty");
    pc::Scoped<plov::RegistrationRecord> blank;
    if (filled) {
      FillTypicalRecord();
      // Twenty-one characters, the sound card's width in the data file.
      TheRecord().soundCard.Set("A sound card of 21 ch");
      TheRecord().gameTypes.Set("XXXXXXXXXXXXXXX");
      TheRecord().platforms.Set("XXXXXXXXXXXXXXXXXXXX");
    }
    ASSERT_EQ(WriteCardTextFile(path_.c_str(), kMarch3rd2001), 0);
    std::vector<std::string> lines = Lines();
    // Both the empty and the filled record must give exactly 53 lines, so no value may add or drop
    // a line.
    ASSERT_EQ(lines.size(), 53u);
    for (int n : {15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32,
                  33, 34, 35, 36, 37, 39, 40, 41, 42, 43, 48, 49, 50, 51, 52, 53}) {
      const std::string& line = lines[n - 1];
      ASSERT_GE(line.size(), 26u) << "line " << n;
      // Every labelled line has ": " at columns 24 and 25, and column 23 holds the label's last
      // letter.
      EXPECT_EQ(line.substr(24, 2), ": ") << "line " << n << ": " << line;
      EXPECT_NE(line[23], ' ') << "label right-aligned, line " << n;
    }
    for (int n = 39; n <= 43; ++n) {
      // Game-type lines are 47 characters: a second ": " at column 44 and the mark at 46, the last
      // character.
      ASSERT_EQ(lines[n - 1].size(), 47u) << "line " << n;
      EXPECT_EQ(lines[n - 1].substr(44, 2), ": ") << "line " << n;
    }
    for (int n = 48; n <= 53; ++n) {
      // Platform lines hold three columns; their last mark sits at column 65, so each line is 66
      // long even when unmarked.
      ASSERT_EQ(lines[n - 1].size(), 66u) << "line " << n;
      EXPECT_EQ(lines[n - 1].substr(44, 2), ": ") << "line " << n;
      EXPECT_EQ(lines[n - 1].substr(63, 2), ": ") << "line " << n;
    }
    char mark = filled ? 'X' : ' ';
    for (int n = 39; n <= 43; ++n) EXPECT_EQ(lines[n - 1][46], mark);
    for (int n = 48; n <= 53; ++n) EXPECT_EQ(lines[n - 1][65], mark);
    EXPECT_EQ(lines[16], std::string(26, ' ') + (filled ? "Apt 4" : ""));
  }
}

TEST_F(CardTextFile, ZipPhoneAndPurchaseDateShapes) {
  struct Case {
    const char* stored;
    const char* printed;
  };
  // The zip prints as its first five characters, a hyphen, then the next four. "12345-6789" keeps
  // its own hyphen after the added one and loses its last digit, and an empty zip still prints
  // "-".
  const Case zips[] = {{"12345", "12345-"},
                       {"123456789", "12345-6789"},
                       {"12345-6789", "12345--678"},
                       {"1234", "1234-"},
                       {"", "-"}};
  for (const Case& c : zips) {
    TheRecord().zip.Set(c.stored);
    ASSERT_EQ(WriteCardTextFile(path_.c_str(), kMarch3rd2001), 0);
    EXPECT_EQ(Value(20), c.printed) << "zip " << c.stored;
  }
  // The phone splits 3-3-rest, so seven digits give "555-012-3", while an empty phone prints
  // nothing at all.
  const Case phones[] = {{"", ""}, {"5550123", "555-012-3"}, {"3605550147", "360-555-0147"}};
  for (const Case& c : phones) {
    TheRecord().phone.Set(c.stored);
    ASSERT_EQ(WriteCardTextFile(path_.c_str(), kMarch3rd2001), 0);
    EXPECT_EQ(Value(22), c.printed) << "phone " << c.stored;
  }
  // The purchase date gets a hyphen after each pair of characters, even missing ones: "0105" gives
  // "01-05-" and empty gives "--".
  const Case dates[] = {{"", "--"}, {"123199", "12-31-99"}, {"0105", "01-05-"}};
  for (const Case& c : dates) {
    TheRecord().purchaseDate.Set(c.stored);
    ASSERT_EQ(WriteCardTextFile(path_.c_str(), kMarch3rd2001), 0);
    EXPECT_EQ(Value(27), c.printed) << "date " << c.stored;
  }
  pc::Scoped<plov::RegistrationRecord> blank;
  ASSERT_EQ(WriteCardTextFile(path_.c_str(), kMarch3rd2001), 0);
  EXPECT_EQ(Value(24), "@") << "the @ stands even with no address";
}

TEST_F(CardTextFile, DateOfWriting) {
  struct Case {
    CalendarDate date;
    const char* shown;
  };
  // The year shows as its last two digits, so 2100 prints "00".
  const Case cases[] = {{{2001, 3, 3}, "03-03-01"},
                        {{2005, 1, 5}, "01-05-05"},
                        {{1999, 12, 31}, "12-31-99"},
                        {{2100, 10, 9}, "10-09-00"}};
  for (const Case& c : cases) {
    ASSERT_EQ(WriteCardTextFile(path_.c_str(), c.date), 0);
    EXPECT_EQ(Lines()[3], std::string("    Registration Card       Today's date: ") + c.shown);
  }
}

TEST_F(CardTextFile, DatedByThePcClock) {
  testing_pc::FakePc fake;
  fake.platform.clock.SetDate({1999, 12, 31});
  // Two ticks short of a full day on the set date; advancing three ticks crosses midnight, and the
  // card must then show the following day.
  fake.platform.clock.Set(pc::kTicksPerDay - 2);
  ASSERT_EQ(WriteCardTextFile(path_.c_str()), 0);
  EXPECT_EQ(Lines()[3], "    Registration Card       Today's date: 12-31-99");
  fake.platform.clock.Advance(3);  // past midnight
  ASSERT_EQ(WriteCardTextFile(path_.c_str()), 0);
  EXPECT_EQ(Lines()[3], "    Registration Card       Today's date: 01-01-00");
}

TEST_F(CardTextFile, FailuresToWrite) {
  // The result is 1 when the file cannot be created and 2 when /dev/full refuses the text.
  EXPECT_EQ(WriteCardTextFile(dir_.File("missing/PLOVCARD.TXT").c_str(), kMarch3rd2001), 1);
  EXPECT_EQ(WriteCardTextFile("/dev/full", kMarch3rd2001), 2);
}

}  // namespace
