/*
 * Drives ReadOptions with argument lists and checks the outcome it returns and what it leaves in
 * the RunState, in the publisher record and on the standard streams. The Read helper puts the
 * program name in front and supplies a throwaway error string when the caller does not want one.
 * Each test uses a fresh RunState, but ThePublisher is shared across calls. BuildDialNumber's
 * prefix handling is checked at the end.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/record.h"
#include "driver/program.h"
#include "support/temp_dir.h"

namespace {

// args is taken by value, so the inserted program name never reaches the caller's list.
plov::OptionsOutcome Read(std::vector<const char*> args, plov::RunState& run,
                          std::string* error = nullptr) {
  std::string ignored;
  args.insert(args.begin(), "plovcard");
  return plov::ReadOptions(static_cast<int>(args.size()), args.data(), run,
                           error != nullptr ? error : &ignored);
}

class OptionsTest : public ::testing::Test {};

// Only the letter after '-' counts, in either case, so "-fx" works as -f; the bare word is skipped
// and does not become the directory.
TEST_F(OptionsTest, OptionLetterIsCaseBlindAndTrailingCharactersAreIgnored) {
  for (const char* f : {"-f", "-F", "-fx"}) {
    plov::RunState run;
    EXPECT_EQ(Read({"stray", f, "/cards"}, run), plov::OptionsOutcome::kRun);
    EXPECT_EQ(run.cardDirectory, "/cards") << f;
  }
  plov::RunState run;
  // "/cards" comes before any -f. Neither -a nor the unknown -z stops -D from setting deletion.
  Read({"/cards", "-a", "-z", "-D"}, run);
  EXPECT_EQ(run.cardDirectory, "") << "a directory without -f is ignored";
  EXPECT_TRUE(run.deleteCardText);
}

TEST_F(OptionsTest, ValueIsTakenUnchangedEvenWhenItLooksLikeAnOption) {
  plov::RunState run;
  // The word after -i is taken whole, so "-d" becomes the logon identifier and is not read as an
  // option.
  Read({"-i", "-d"}, run);
  EXPECT_EQ(plov::ThePublisher().logonId.view(), "-d");
  EXPECT_FALSE(run.deleteCardText);
}

TEST_F(OptionsTest, LogonIdentifierDefaultsTo01) {
  plov::RunState run;
  Read({}, run);
  EXPECT_EQ(plov::ThePublisher().logonId.view(), "01");
  Read({"-i", "42"}, run);
  EXPECT_EQ(plov::ThePublisher().logonId.view(), "42");
}

// The directory may have up to 68 characters and the logon identifier up to 24. A 68-character
// directory also passes with one trailing slash, but not with two.
TEST_F(OptionsTest, MissingAndOverlongValuesAreRefused) {
  struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"-f"}, "option -f needs a value"},
      {{"-d", "-i"}, "option -i needs a value"},
      {{"-f", "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
       "the card directory may have at most 68 characters"},
      {{"-i", "1234567890123456789012345"}, "the logon identifier may have at most 24 characters"},
  };
  for (auto& c : cases) {
    plov::RunState run;
    std::string error;
    EXPECT_EQ(Read(c.args, run, &error), plov::OptionsOutcome::kBadArguments);
    EXPECT_EQ(error, c.message);
  }
  for (std::string dir : {std::string(68, 'd'), std::string(68, 'd') + "/"}) {
    plov::RunState run;
    EXPECT_EQ(Read({"-f", dir.c_str()}, run), plov::OptionsOutcome::kRun) << dir;
    EXPECT_EQ(run.cardDirectory, dir);
  }
  plov::RunState run;
  std::string error;
  std::string twoSlashes = std::string(68, 'd') + "//";
  EXPECT_EQ(Read({"-f", twoSlashes.c_str()}, run, &error), plov::OptionsOutcome::kBadArguments);
}

// -? stops the reading: -d before it has acted, -f after it has not, and the usage text goes to
// standard output.
TEST_F(OptionsTest, UsageEndsTheRunAfterEarlierOptionsActed) {
  plov::RunState run;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Read({"-d", "-?", "-f", "x"}, run), plov::OptionsOutcome::kUsageShown);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(run.deleteCardText);
  EXPECT_EQ(run.cardDirectory, "");
  EXPECT_EQ(out,
            "usage:   plovcard\n"
            "                   -a            search COM1-4 regardless of CMOS\n"
            "                   -f <dirname>  specify dir to write card\n"
            "                   -i <logon id> specify logon id for RECEIVER\n"
            "                   -d            delete file after registration\n");
}

// -t needs kTestFileName in the card directory. If the file is missing, the full path is named on
// standard error; once it exists, test mode is on and the data file path is that file.
TEST_F(OptionsTest, TestModeNeedsItsDataFile) {
  testing_pc::TempDir dir;
  std::string path = dir.File(plov::kTestFileName);
  plov::RunState run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Read({"-f", dir.path().c_str(), "-t"}, run), plov::OptionsOutcome::kTestFileMissing);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Super-secret test mode requires file \"" + path + "\"\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "an error goes to standard error";
  testing_pc::TempDir::WriteBytes(path, "x");
  plov::RunState again;
  EXPECT_EQ(Read({"-f", dir.path().c_str(), "-t"}, again), plov::OptionsOutcome::kRun);
  EXPECT_TRUE(again.testMode);
  EXPECT_EQ(again.dataFilePath, path);
}

// With no prefix, the number is dialled alone, and an ordinary prefix is put before it with a
// comma. A prefix beginning 52938 is dialled without those five digits and without the usual
// number, so 52938 alone gives nothing, while 5293 is treated as an ordinary prefix.
TEST(DialNumber, OutsideLinePrefixRules) {
  struct {
    const char* prefix;
    const char* number;
  } cases[] = {
      {"", "18005550199"}, {"9", "9,18005550199"},       {"529385551234", "5551234"},
      {"52938", ""},       {"5293", "5293,18005550199"},
  };
  for (const auto& c : cases) {
    char out[51];
    plov::BuildDialNumber(c.prefix, out, sizeof out);
    EXPECT_STREQ(out, c.number) << c.prefix;
  }
}

}  // namespace
