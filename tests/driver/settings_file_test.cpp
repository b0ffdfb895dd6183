#include "driver/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "driver/profile.h"
#include "support/temp_dir.h"

namespace {

using plov::ReadStamp;
using plov::WriteStamp;
using testing_pc::TempDir;

std::string Read(const std::string& path, const char* key, int* result = nullptr) {
  char value[plov::kStampValueSize];
  int r = ReadStamp(path.c_str(), key, value);
  if (result != nullptr) *result = r;
  return value;
}

TEST(SettingsFile, FirstRunsCreateInsertAndReplace) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  int result = -1;
  EXPECT_EQ(Read(ini, "counts", &result), "");
  EXPECT_EQ(result, 101);

  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\ncounts=1 0 1\r\n");

  ASSERT_EQ(WriteStamp(ini.c_str(), "name", "SKYRIFT"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\nname=SKYRIFT\r\ncounts=1 0 1\r\n");

  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "2 0 2"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\nname=SKYRIFT\r\ncounts=2 0 2\r\n");

  EXPECT_EQ(Read(ini, "counts", &result), "2 0 2");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Read(ini, "name"), "SKYRIFT");
  // The temporary copies are gone.
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");
}

// One write of a key into a file that already holds bytes, and what reading
// the key gives before and after.
struct WriteCase {
  const char* name;
  const char* before;
  const char* key;
  const char* value;
  const char* after;
  const char* readBefore;  // nullptr: not found (101)
  const char* readAfter;
};

const WriteCase kWriteCases[] = {
    {"OtherSectionsKeptByteForByte",
     "[GAME]\r\nsound=on\r\n\r\n[STAMP]\r\ncounts=1 0 1\r\n[MORE]\r\n x = y \r\n\r\n", "counts",
     "2 0 2", "[GAME]\r\nsound=on\r\n\r\n[STAMP]\r\ncounts=2 0 2\r\n[MORE]\r\n x = y \r\n\r\n",
     "1 0 1", "2 0 2"},
    {"SameKeyInALaterSectionIsNeitherReadNorChanged",
     "[STAMP]\r\nname=SKYRIFT\r\n[OTHER]\r\ncounts=5 5 5\r\n", "counts", "1 0 1",
     "[STAMP]\r\ncounts=1 0 1\r\nname=SKYRIFT\r\n[OTHER]\r\ncounts=5 5 5\r\n", nullptr, "1 0 1"},
    {"LowerCaseHeaderIsNotReadButIsWritten", "[stamp]\r\ncounts=1 0 1\r\n", "counts", "2 0 2",
     "[stamp]\r\ncounts=2 0 2\r\n", nullptr, nullptr},
    {"LowerCaseHeaderGetsTheKeyInserted", "[stamp]\r\nname=X\r\n", "counts", "1 0 1",
     "[stamp]\r\ncounts=1 0 1\r\nname=X\r\n", nullptr, nullptr},
    {"CapitalKeyIsReadButNotReplaced", "[STAMP]\r\nCOUNTS=7 0 0\r\n", "counts", "1 0 1",
     "[STAMP]\r\ncounts=1 0 1\r\nCOUNTS=7 0 0\r\n", "7 0 0", "1 0 1"},
    {"MissingSectionIsAppendedAfterTheLastCharacter", "[OTHER]\r\na=1", "counts", "1 0 1",
     "[OTHER]\r\na=1[STAMP]\r\ncounts=1 0 1\r\n", nullptr, "1 0 1"},
    {"MissingSectionAfterALineEnd", "[OTHER]\r\na=1\r\n", "counts", "1 0 1",
     "[OTHER]\r\na=1\r\n[STAMP]\r\ncounts=1 0 1\r\n", nullptr, "1 0 1"},
    {"EmptyValueReadsAsNotFound", "[STAMP]\r\ncounts=\r\n", "counts", "3 0 0",
     "[STAMP]\r\ncounts=3 0 0\r\n", nullptr, "3 0 0"},
    {"LastLineWithoutLineEndStaysWithout", "[STAMP]\r\nname=A\r\ncounts=1 0 1", "counts", "2 0 2",
     "[STAMP]\r\nname=A\r\ncounts=2 0 2", "1 0 1", "2 0 2"},
    {"BlankLinesUnderTheHeaderGoOnInsert", "[STAMP]\r\n\r\n\r\nname=A\r\n", "counts", "1 0 1",
     "[STAMP]\r\ncounts=1 0 1\r\nname=A\r\n", nullptr, "1 0 1"},
    {"HeaderAtTheVeryEnd", "[STAMP]", "counts", "1 0 1", "[STAMP]\r\ncounts=1 0 1\r\n", nullptr,
     "1 0 1"},
    {"KeyInsideALongerKeyMatches", "[STAMP]\r\nusername=x\r\n", "name", "SKYRIFT",
     "[STAMP]\r\nusername=SKYRIFT\r\n", "x", "SKYRIFT"},
    {"BlanksBelongToTheValue", "[STAMP]\r\nname= A B \r\n", "name", " C ",
     "[STAMP]\r\nname= C \r\n", " A B ", " C "},
    {"LoneCarriageReturnEndsTheOldValue", "[STAMP]\r\nname=A\rx=1\r\n", "name", "B",
     "[STAMP]\r\nname=B\rx=1\r\n", "A\rx=1", "B\rx=1"},
};

class SettingsWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(SettingsWrite, GivesTheseBytes) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  TempDir::WriteBytes(ini, c.before);

  int result = -1;
  EXPECT_EQ(Read(ini, c.key, &result), c.readBefore ? c.readBefore : "");
  EXPECT_EQ(result, c.readBefore ? 0 : 101);

  ASSERT_EQ(WriteStamp(ini.c_str(), c.key, c.value), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), c.after);
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");

  EXPECT_EQ(Read(ini, c.key, &result), c.readAfter ? c.readAfter : "");
  EXPECT_EQ(result, c.readAfter ? 0 : 101);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SettingsFile, EightyCharactersAreWrittenWholeAndReadBackAsSeventyNine) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  const std::string value(80, 'v');
  ASSERT_EQ(WriteStamp(ini.c_str(), "name", value.c_str()), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\nname=" + value + "\r\n");
  EXPECT_EQ(Read(ini, "name"), std::string(79, 'v'));

  const std::string value79(79, 'w');
  ASSERT_EQ(WriteStamp(ini.c_str(), "name", value79.c_str()), 0);
  EXPECT_EQ(Read(ini, "name"), value79);
}

TEST(SettingsFile, LongerThanEightyIsRefusedAndNothingWritten) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  const std::string value(81, 'v');
  EXPECT_EQ(WriteStamp(ini.c_str(), "name", value.c_str()), 111);
  EXPECT_EQ(dir.Listing(), "");

  TempDir::WriteBytes(ini, "[STAMP]\r\nname=A\r\n");
  EXPECT_EQ(WriteStamp(ini.c_str(), "name", value.c_str()), 111);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\nname=A\r\n");
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");
}

TEST(SettingsFile, UnwritablePlacesGive101AndLeaveNothingBehind) {
  TempDir dir;
  // A directory that does not exist: the file can't be created.
  const std::string missing = dir.File("nowhere/PLOVCARD.INI");
  EXPECT_EQ(WriteStamp(missing.c_str(), "counts", "1 0 1"), 101);
  // A directory standing where the file should be: it can't be read or replaced.
  const std::string ini = dir.File("PLOVCARD.INI");
  std::filesystem::create_directory(ini);
  EXPECT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 101);
  int result = -1;
  EXPECT_EQ(Read(ini, "counts", &result), "");
  EXPECT_EQ(result, 101);
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");
}

// Lets no file of the process grow past a size while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

TEST(SettingsFile, CopyThatCannotBeWrittenWholeLeavesTheFileAlone) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  const std::string before = "[STAMP]\r\nname=A\r\n" + std::string(900, ';') + "\r\n";
  TempDir::WriteBytes(ini, before);
  const std::string longer(60, 'B');
  {
    FileSizeLimit limit(before.size() + 20);
    EXPECT_EQ(WriteStamp(ini.c_str(), "name", longer.c_str()), 101);
  }
  EXPECT_EQ(TempDir::ReadBytes(ini), before);
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");
}

TEST(SettingsFile, TemporaryCopyTakesTheFirstFreeNameBesideTheFile) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  TempDir::WriteBytes(ini, "[STAMP]\r\ncounts=1 0 1\r\n");
  TempDir::WriteBytes(dir.File("abAA.AAA"), "someone else's");
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "2 0 2"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\ncounts=2 0 2\r\n");
  EXPECT_EQ(TempDir::ReadBytes(dir.File("abAA.AAA")), "someone else's");
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI abAA.AAA");
}

TEST(SettingsFile, BinaryAndHugeFilesGiveBoundedResults) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");

  // Megabytes of arbitrary bytes without a single line end.
  std::string noise;
  noise.reserve(3u << 20);
  for (uint32_t i = 0; noise.size() < (3u << 20); ++i) {
    char c = static_cast<char>((i * 2654435761u) >> 24);
    if (c != '\n' && c != '\r' && c != '[') noise.push_back(c);
  }
  TempDir::WriteBytes(ini, noise);
  int result = -1;
  EXPECT_EQ(Read(ini, "counts", &result), "");
  EXPECT_EQ(result, 101);
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), noise + "[STAMP]\r\ncounts=1 0 1\r\n");

  // A value megabytes long with no line end: reading is cut at 79 characters,
  // writing replaces all of it.
  TempDir::WriteBytes(ini, "[STAMP]\r\ncounts=" + std::string(5u << 20, '7'));
  EXPECT_EQ(Read(ini, "counts"), std::string(79, '7'));
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\ncounts=1 0 1");

  // NUL bytes inside the value end it as the program sees it, and survive a write.
  TempDir::WriteBytes(ini, std::string("[X]\0\r\n[STAMP]\r\nname=A\0B\r\n", 24));
  EXPECT_EQ(Read(ini, "name"), "A");
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini),
            std::string("[X]\0\r\n[STAMP]\r\ncounts=1 0 1\r\nname=A\0B\r\n", 38));
}

}  // namespace
