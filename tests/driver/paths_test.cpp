/*
 * Checks the path helpers. JoinPath puts one slash between a non-empty directory and a name, and
 * DirectoryOfPath keeps the trailing slash. UniqueName fills six X at the end of a template with
 * two letters, a dot and three letters, giving the first such name not present in the directory.
 */
#include "driver/paths.h"

#include <gtest/gtest.h>

#include "driver/unique_name.h"
#include "support/temp_dir.h"

namespace {

using testing_pc::TempDir;

TEST(JoinPath, OneSlashBetweenDirectoryAndName) {
  EXPECT_EQ(plov::JoinPath("", "PLOVCARD.INI"), "PLOVCARD.INI");
  EXPECT_EQ(plov::JoinPath("cards", "PLOVCARD.INI"), "cards/PLOVCARD.INI");
  EXPECT_EQ(plov::JoinPath("cards/", "PLOVCARD.INI"), "cards/PLOVCARD.INI");
  EXPECT_EQ(plov::JoinPath("/", "PLOVCARD.INI"), "/PLOVCARD.INI");
  EXPECT_EQ(plov::DirectoryOfPath("PLOVCARD.INI"), "");
  EXPECT_EQ(plov::DirectoryOfPath("a/b/PLOVCARD.INI"), "a/b/");
  EXPECT_EQ(plov::DirectoryOfPath("/PLOVCARD.INI"), "/");
}

// A trailing slash on the directory gives the same lookup, and the text before the X may be any
// prefix or none.
TEST(UniqueName, FirstFreeNameInAlphabeticalOrder) {
  TempDir dir;
  const std::string d = dir.path().string();
  EXPECT_EQ(plov::UniqueName(d, "PLOVXXXXXX"), "PLOVAA.AAA");
  TempDir::WriteBytes(dir.File("PLOVAA.AAA"), "");
  EXPECT_EQ(plov::UniqueName(d + "/", "PLOVXXXXXX"), "PLOVAA.AAB");
  // The last letter runs to Z before the one before it moves.
  for (char c = 'B'; c <= 'Z'; ++c) TempDir::WriteBytes(dir.File(std::string("PLOVAA.AA") + c), "");
  EXPECT_EQ(plov::UniqueName(d, "PLOVXXXXXX"), "PLOVAA.ABA");
  EXPECT_EQ(plov::UniqueName(d, "abXXXXXX"), "abAA.AAA");
  EXPECT_EQ(plov::UniqueName(d, "XXXXXX"), "AA.AAA");
}

// Exactly six X must end the template: five X, X not in last place, or an empty template give an
// empty name.
TEST(UniqueName, TemplateWithoutSixXGivesNothing) {
  TempDir dir;
  EXPECT_EQ(plov::UniqueName(dir.path().string(), "PLOVXXXXX"), "");
  EXPECT_EQ(plov::UniqueName(dir.path().string(), "XXXXXXa"), "");
  EXPECT_EQ(plov::UniqueName(dir.path().string(), ""), "");
}

}  // namespace
