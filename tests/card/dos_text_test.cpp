/*
 * Tests the DOS text file wrappers: writing turns each LF into CR LF, and DosTextStream reading
 * turns CR LF back into LF but keeps a CR that no LF follows.
 */
#include "card/dos_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

using plov::DosTextStream;
using plov::DosTextWriter;
using testing_pc::TempDir;

TEST(DosTextWriter, WritesLineFeedsAsCrLfAndCountsCharacters) {
  TempDir dir;
  std::string path = dir.File("out.txt");
  DosTextWriter out(path.c_str());
  ASSERT_TRUE(out.is_open());
  // Write counts the caller's characters, 5 here, not the 7 bytes that reach the file.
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
  // /dev/full accepts the open, so the failure shows up as a short count, a false Printf and a
  // false Close.
  EXPECT_LT(full.Write("abc\n"), 4u);
  EXPECT_FALSE(full.Printf("%s", "x"));
  EXPECT_FALSE(full.Close());

  TempDir dir;
  DosTextWriter missing(dir.File("no/such/dir/out.txt").c_str());
  EXPECT_FALSE(missing.is_open());
  // A writer that failed to open writes nothing and reports 0.
  EXPECT_EQ(missing.Write("abc"), 0u);
  EXPECT_FALSE(missing.Close());
}

TEST(DosTextStream, ReadsCrLfAsLineFeedAndKeepsALoneCr) {
  TempDir dir;
  std::string path = dir.File("in.txt");
  // The CR before "three" and the final CR lack a following LF, so both are read unchanged.
  TempDir::WriteBytes(path, "one\r\ntwo\rthree\n\r");
  DosTextStream in;
  ASSERT_TRUE(in.Open(path.c_str(), 'r'));
  std::string all;
  for (int c; (c = in.Get()) != DosTextStream::kEnd;) all.push_back(static_cast<char>(c));
  EXPECT_EQ(all, "one\ntwo\rthree\n\r");
  EXPECT_TRUE(in.Close());
}

TEST(DosTextStream, WritesLineFeedsAsCrLfAndReportsAFailedOpen) {
  TempDir dir;
  std::string path = dir.File("out.txt");
  DosTextStream out;
  // 'x' creates the file exclusively, so opening it the same way fails once it exists.
  ASSERT_TRUE(out.Open(path.c_str(), 'x'));
  out.Write("[STAMP]\n");
  out.Put('\n');
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(TempDir::ReadBytes(path), "[STAMP]\r\n\r\n");
  EXPECT_FALSE(out.Open(path.c_str(), 'x')) << "exclusive create of an existing file";
  EXPECT_FALSE(out.Open(dir.File("no/such/dir").c_str(), 'w'));
}

}  // namespace
