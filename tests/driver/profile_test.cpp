/*
 * Tests the INI-file pieces: MatchInStream scanning a DosTextStream, and ProfileRead and
 * ProfileWrite on sections and keys. After each scan the test reads the stream to its end, so
 * restAfter shows where the scanner stopped. Files use CR LF line ends.
 */
#include "driver/profile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

using testing_pc::TempDir;

struct ScanCase {
  const char* text;
  const char* pattern;
  int ignoreCase;
  int stopChar;
  int found;
  const char* restAfter;  // what the stream still holds afterwards
};

// A mismatched character is not tried again as the pattern's start, so "ccounts" and "cocounts"
// are missed while "xcounts" is found. A miss reads the stream to its end. A stop character ends
// the scan after being consumed, and a pattern cannot span a line break.
const ScanCase kScanCases[] = {
    {"ccounts=1", "counts=", 0, 0, 0, ""},
    {"xcounts=1", "counts=", 0, 0, 1, "1"},
    {"cocounts=1", "counts=", 0, 0, 0, ""},
    {"COUNTS=1", "counts=", 1, 0, 1, "1"},
    {"COUNTS=1", "counts=", 0, 0, 0, ""},
    {"[Stamp]x", "[STAMP]", 1, 0, 1, "x"},
    {"a=1\n[b]\ncounts=2", "counts=", 1, '[', 0, "b]\ncounts=2"},
    {"count", "counts=", 0, 0, 0, ""},
    {"counts\r\n=1", "counts=", 0, 0, 0, ""},
};

TEST(MatchInStream, FindsPatternsAsTheScannerRulesSay) {
  TempDir dir;
  const std::string file = dir.File("scan");
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    TempDir::WriteBytes(file, c.text);
    plov::DosTextStream stream;
    ASSERT_TRUE(stream.Open(file.c_str(), 'r'));
    EXPECT_EQ(plov::MatchInStream(stream, c.pattern, c.ignoreCase, c.stopChar), c.found);
    std::string rest;
    for (int ch = stream.Get(); ch != plov::DosTextStream::kEnd; ch = stream.Get()) {
      rest.push_back(static_cast<char>(ch));
    }
    EXPECT_EQ(rest, c.restAfter);
  }
}

// The default is copied when nothing is found, cut to the buffer size minus one ("defau"), and the
// result is 0. A found value is cut the same way, and the result is its copied length, 5.
TEST(ProfileRead, DefaultComesBackWithResultZeroAndIsBoundedByTheBuffer) {
  TempDir dir;
  const std::string ini = dir.File("x.ini");
  char buffer[6];
  EXPECT_EQ(plov::ProfileRead("S", "k", "default", buffer, sizeof buffer, ini.c_str()), 0);
  EXPECT_STREQ(buffer, "defau");

  TempDir::WriteBytes(ini, "[S]\r\nk=abcdefgh\r\n");
  EXPECT_EQ(plov::ProfileRead("S", "k", "", buffer, sizeof buffer, ini.c_str()), 5);
  EXPECT_STREQ(buffer, "abcde");
  // A one-byte buffer holds only the terminator.
  EXPECT_EQ(plov::ProfileRead("S", "K", "", buffer, 1, ini.c_str()), 0);
  EXPECT_STREQ(buffer, "");
}

// Names up to 78 characters are written and read back. A 79-character key or section makes
// ProfileWrite return 0, so the file holds only the accepted entry.
TEST(ProfileNames, LongerThan78AreRefused) {
  TempDir dir;
  const std::string ini = dir.File("x.ini");
  const std::string name78(78, 'k'), name79(79, 'k');
  EXPECT_EQ(plov::ProfileWrite("S", name78.c_str(), "v", ini.c_str()), 1);
  char buffer[10];
  EXPECT_EQ(plov::ProfileRead("S", name78.c_str(), "", buffer, sizeof buffer, ini.c_str()), 1);
  EXPECT_EQ(plov::ProfileWrite("S", name79.c_str(), "v", ini.c_str()), 0);
  EXPECT_EQ(plov::ProfileWrite(name79.c_str(), "k", "v", ini.c_str()), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[S]\r\n" + name78 + "=v\r\n");
}

}  // namespace
