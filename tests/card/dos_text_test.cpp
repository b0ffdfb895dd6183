#include "card/dos_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

using plov::DosTextReader;
using plov::DosTextWriter;
using testing_pc::TempDir;

TEST(DosTextWriter, WritesLineFeedsAsCrLfAndCountsCharacters) {
  TempDir dir;
  std::string path = dir.File("out.txt");
  DosTextWriter out(path.c_str());
  ASSERT_TRUE(out.is_open());
  EXPECT_EQ(out.Write("a\tb\n\n"), 5u);
  EXPECT_TRUE(out.Printf("%-3s|%d\n", "x", 7));
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(TempDir::ReadBytes(path), "a\tb\r\n\r\nx  |7\r\n");
}

TEST(DosTextWriter, OpeningReplacesTheOldContent) {
  TempDir dir;
  std::string path = dir.File("out.txt");
  TempDir::WriteBytes(path, "a much longer earlier content\r\n");
  DosTextWriter out(path.c_str());
  out.Write("new\n");
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(TempDir::ReadBytes(path), "new\r\n");
}

TEST(DosTextWriter, ReportsAFullDiskAndAMissingDirectory) {
  DosTextWriter full("/dev/full");
  ASSERT_TRUE(full.is_open());
  EXPECT_LT(full.Write("abc\n"), 4u);
  EXPECT_FALSE(full.Printf("%s", "x"));
  EXPECT_FALSE(full.Close());

  TempDir dir;
  DosTextWriter missing(dir.File("no/such/dir/out.txt").c_str());
  EXPECT_FALSE(missing.is_open());
  EXPECT_EQ(missing.Write("abc"), 0u);
  EXPECT_FALSE(missing.Close());
}

TEST(DosTextReader, ReadsCrLfAsLineFeedAndKeepsALoneCr) {
  TempDir dir;
  std::string path = dir.File("in.txt");
  TempDir::WriteBytes(path, "one\r\ntwo\rthree\n\r");
  DosTextReader in(path.c_str());
  ASSERT_TRUE(in.is_open());
  std::string all;
  for (int c; (c = in.Getc()) != EOF;) all.push_back(static_cast<char>(c));
  EXPECT_EQ(all, "one\ntwo\rthree\n\r");
}

TEST(DosTextReader, ReadLineStopsAtTheLineEndOrTheBufferSize) {
  TempDir dir;
  std::string path = dir.File("in.txt");
  TempDir::WriteBytes(path, "[STAMP]\r\ncounts=1 0 0\r\nlast");
  DosTextReader in(path.c_str());
  char line[8];
  ASSERT_TRUE(in.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "[STAMP]");  // seven characters fill the buffer
  ASSERT_TRUE(in.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "\n");
  ASSERT_TRUE(in.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "counts=");
  ASSERT_TRUE(in.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "1 0 0\n");
  ASSERT_TRUE(in.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "last");
  EXPECT_FALSE(in.ReadLine(line, sizeof line));
  EXPECT_FALSE(in.ReadLine(line, 0));
}

}  // namespace
