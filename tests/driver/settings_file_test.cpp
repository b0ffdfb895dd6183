/*
 * Tests ReadStamp and WriteStamp on the settings file. Reads look up a key in the [STAMP] section.
 * Writes create the file, insert a key under the header or replace a value in place, and the tests
 * check the exact bytes left around the change. Writes go through a temporary copy beside the
 * file, which is flushed, renamed over the file and followed by a directory flush, so a refused or
 * failed write leaves the old file and no copy. SettingsFlush installs a sync hook that records
 * the file at each flush, FileSizeLimit makes a copy fail part-way, and RemoveStaleProfileCopies
 * is tested on leftover copy names.
 */
#include "driver/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "card/disk_sync.h"
#include "driver/profile.h"
#include "support/temp_dir.h"

namespace {

using plov::ReadStamp;
using plov::WriteStamp;
using testing_pc::TempDir;

// Returns the value buffer as a C string, so the first NUL ends it; the tests expect an empty
// string whenever the stored result is 101 (not found or unreadable).
std::string Read(const std::string& path, const char* key, int* result = nullptr) {
  char value[plov::kStampValueSize];
  int r = ReadStamp(path.c_str(), key, value);
  if (result != nullptr) *result = r;
  return value;
}

// A missing file reads as 101. The first write creates the whole section with CRLF line ends. A
// new key goes directly under the header, ahead of existing keys. A known key has its value
// replaced where it stands.
TEST(SettingsFile, FirstRunsCreateInsertAndReplace) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  int result = -1;
  EXPECT_EQ(Read(ini, "counts", &result), "");
  EXPECT_EQ(result, 101);

  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\ncounts=1 0 1\r\n");

  ASSERT_EQ(WriteStamp(ini.c_str(), "name", "SKYRIFT"), 0);
  // Insertion is right after the header line, so "name" lands before the older "counts".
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
  // Becomes the test's name suffix, so it must stay unique and use only letters, digits and
  // underscores.
  const char* name;
  const char* before;
  const char* key;
  const char* value;
  const char* after;
  // The same convention holds for readAfter: nullptr means an empty string and result 101.
  const char* readBefore;  // nullptr: not found (101)
  const char* readAfter;
};

// Read and write do not match alike. Reading finds the header only as "[STAMP]" but finds a key
// case-insensitively, even inside a longer key ("username" for "name"). Writing also takes
// "[stamp]", but replaces only an exact-case key. A lone CR ends the old value for a write
// ("A\rx=1" becomes "B\rx=1") but not for a read. A missing section is appended after the last
// byte with no line end added first. Blank lines under the header are dropped on insert.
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
    {"MissingSectionKeepsTheOtherLinesEnds", "[OTHER]\na=1\rb=2\r\n", "counts", "1 0 1",
     "[OTHER]\na=1\rb=2\r\n[STAMP]\r\ncounts=1 0 1\r\n", nullptr, "1 0 1"},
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

// Parameterized fixture with no state of its own; every case brings its own bytes.
class SettingsWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(SettingsWrite, GivesTheseBytes) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  TempDir::WriteBytes(ini, c.before);

  int result = -1;
  // Checks the read before the write as well, so each case pins down both lookup rules.
  EXPECT_EQ(Read(ini, c.key, &result), c.readBefore ? c.readBefore : "");
  EXPECT_EQ(result, c.readBefore ? 0 : 101);

  ASSERT_EQ(WriteStamp(ini.c_str(), c.key, c.value), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), c.after);
  // The write must leave no copy behind, whichever path (replace, insert or append) it took.
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");

  EXPECT_EQ(Read(ini, c.key, &result), c.readAfter ? c.readAfter : "");
  EXPECT_EQ(result, c.readAfter ? 0 : 101);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& test) {
                           return std::string(test.param.name);
                         });

// The whole 80-character value is written, but a read returns only 79 characters; 79 characters
// round-trip unchanged.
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

// At 81 characters the write returns 111 before touching anything. No file is created where there
// was none, and an existing file keeps its bytes.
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

// Both failures return 101 and leave no copy; the directory standing in for the file also makes a
// read give 101.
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
  // Lowers only the soft limit, so the destructor can raise it back to the saved value. Ignoring
  // SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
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
  // Read before the limit is changed, so the destructor restores the process's own limits.
  rlimit saved_{};
  sighandler_t oldHandler_;
};

// The file is 17 + 900 + 2 = 919 bytes and the limit is 939. Replacing "A" with 60 B's needs 978
// bytes, so the copy breaks off part-way. WriteStamp must then give 101, keep the original byte
// for byte, and remove the partial copy.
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

// An unrelated file already holds the first copy name. The write must neither overwrite it nor
// delete it, and must still replace the settings file.
TEST(SettingsFile, TemporaryCopyTakesTheFirstFreeNameBesideTheFile) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  TempDir::WriteBytes(ini, "[STAMP]\r\ncounts=1 0 1\r\n");
  TempDir::WriteBytes(dir.File("PLOVINAA.AAA"), "someone else's");
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "2 0 2"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\ncounts=2 0 2\r\n");
  EXPECT_EQ(TempDir::ReadBytes(dir.File("PLOVINAA.AAA")), "someone else's");
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI PLOVINAA.AAA");
}

// Large or binary files must not stop a read or a write: a read stops at the section and value
// limits, and a write still succeeds.
TEST(SettingsFile, BinaryAndHugeFilesGiveBoundedResults) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");

  // Megabytes of arbitrary bytes without a single line end.
  std::string noise;
  // Three megabytes, leaving out CR, LF and '[', so the file has no line end and no header at all.
  noise.reserve(3u << 20);
  for (uint32_t i = 0; noise.size() < (3u << 20); ++i) {
    // A fixed, repeatable byte sequence; skipped bytes are why the loop runs on the size rather
    // than on i.
    char c = static_cast<char>((i * 2654435761u) >> 24);
    if (c != '\n' && c != '\r' && c != '[') noise.push_back(c);
  }
  TempDir::WriteBytes(ini, noise);
  int result = -1;
  EXPECT_EQ(Read(ini, "counts", &result), "");
  EXPECT_EQ(result, 101);
  // With no header found, the section is appended directly after the last noise byte.
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), noise + "[STAMP]\r\ncounts=1 0 1\r\n");

  // A value megabytes long with no line end: reading is cut at 79 characters,
  // writing replaces all of it.
  TempDir::WriteBytes(ini, "[STAMP]\r\ncounts=" + std::string(5u << 20, '7'));
  // Five megabytes of value with no line end: a read is cut at 79 characters, and a write replaces
  // all of it without adding a line end.
  EXPECT_EQ(Read(ini, "counts"), std::string(79, '7'));
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 0);
  EXPECT_EQ(TempDir::ReadBytes(ini), "[STAMP]\r\ncounts=1 0 1");

  // NUL bytes inside the value end it as the program sees it, and survive a write.
  TempDir::WriteBytes(ini, std::string("[X]\0\r\n[STAMP]\r\nname=A\0B\r\n", 24));
  // The read ends the value at the NUL, giving "A".
  EXPECT_EQ(Read(ini, "name"), "A");
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 0);
  // The inserted key goes under the header, and the bytes after it, the NUL included, are carried
  // over unchanged.
  EXPECT_EQ(TempDir::ReadBytes(ini),
            std::string("[X]\0\r\n[STAMP]\r\ncounts=1 0 1\r\nname=A\0B\r\n", 38));
}

// What the settings file held at each flush to the disk, in order; the
// flush fails with EIO while failSync is set.
std::string watchedIni;
// Cleared in SetUp; WatchingSync appends one entry for every sync call, including the directory
// flush.
std::vector<std::string> seenAtSync;
// While set, the hook fails each sync with EIO without syncing anything.
bool failSync = false;

// Snapshots the settings file, or "(none)" while it doesn't exist, before doing or failing the
// flush. A copy's flush therefore shows the old file, and the directory flush after the rename
// shows the new one.
int WatchingSync(int fd) {
  seenAtSync.push_back(std::filesystem::exists(watchedIni) ? TempDir::ReadBytes(watchedIni)
                                                           : "(none)");
  if (failSync) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

// The hook is global, so TearDown has to remove it (nullptr) or later tests would keep recording.
class SettingsFlush : public ::testing::Test {
 protected:
  void SetUp() override {
    watchedIni = ini;
    seenAtSync.clear();
    failSync = false;
    plov::SetSyncFunction(WatchingSync);
  }
  void TearDown() override { plov::SetSyncFunction(nullptr); }

  TempDir dir;
  // Declared after dir because its initializer uses dir; swapping the two would build the path
  // from an uninitialized TempDir.
  const std::string ini = dir.File("PLOVCARD.INI");
};

TEST_F(SettingsFlush, EveryWriteIsFlushedBesideTheFileThenRenamedAndTheDirectoryFlushed) {
  // The first write too: the copy is flushed while no settings file exists.
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 0);
  const std::string first = "[STAMP]\r\ncounts=1 0 1\r\n";
  // Two syncs per write: the copy while no file exists yet, then the directory after the rename
  // shows the new file.
  EXPECT_EQ(seenAtSync, (std::vector<std::string>{"(none)", first}));

  // A new section and a replaced value: the old file stands until the rename.
  seenAtSync.clear();
  // ProfileWrite signals success with 1, unlike WriteStamp's 0.
  ASSERT_EQ(plov::ProfileWrite("OTHER", "x", "1", ini.c_str()), 1);
  const std::string second = first + "[OTHER]\r\nx=1\r\n";
  ASSERT_EQ(WriteStamp(ini.c_str(), "counts", "2 0 2"), 0);
  const std::string third = "[STAMP]\r\ncounts=2 0 2\r\n[OTHER]\r\nx=1\r\n";
  // Each write's copy is flushed while the old file still stands (first, then second), and only
  // the following directory flush sees the new bytes.
  EXPECT_EQ(seenAtSync, (std::vector<std::string>{first, second, second, third}));
  EXPECT_EQ(TempDir::ReadBytes(ini), third);
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");
}

// With every flush failing, no rename may happen. The result is 101, with no new file and no copy.
TEST_F(SettingsFlush, AFailedFlushKeepsTheOldFileAndIsAnError) {
  failSync = true;
  EXPECT_EQ(WriteStamp(ini.c_str(), "counts", "1 0 1"), 101);
  EXPECT_EQ(dir.Listing(), "") << "no settings file, no copy";

  const std::string before = "[STAMP]\r\ncounts=1 0 1\r\n";
  TempDir::WriteBytes(ini, before);
  // "counts" takes the replace path and "name" the insert path; both must leave the old bytes.
  for (const char* key : {"counts", "name"}) {
    EXPECT_EQ(WriteStamp(ini.c_str(), key, "2 0 2"), 101) << key;
    EXPECT_EQ(TempDir::ReadBytes(ini), before);
    EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");
  }
}

// Only regular, unlocked files named PLOVIN plus two capital letters, a dot and three capital
// letters are removed. The shown cases keep names of the wrong length, lower case or digits,
// another prefix, a symlink, a directory and a locked file.
TEST(SettingsFile, CopiesLeftByAKilledRunAreRemovedAndNothingElse) {
  TempDir dir;
  const std::string ini = dir.File("PLOVCARD.INI");
  TempDir::WriteBytes(ini, "[STAMP]\r\ncounts=1 0 1\r\n");
  // Copies of a killed run: regular files of the copies' names, unlocked.
  for (const char* stale : {"PLOVINAA.AAA", "PLOVINZQ.XYZ"})
    TempDir::WriteBytes(dir.File(stale), "");
  // Not the card's, or not left behind.
  for (const char* kept :
       {"PLOVINAA.AA", "PLOVINaa.aaa", "PLOVIN12.345", "abAA.AAA", "PLOVAA.AAA"}) {
    TempDir::WriteBytes(dir.File(kept), "mine");
  }
  std::filesystem::create_symlink(ini, dir.File("PLOVINAB.AAA"));
  std::filesystem::create_directory(dir.File("PLOVINAC.AAA"));
  TempDir::WriteBytes(dir.File("PLOVINAD.AAA"), "a write in progress");
  // O_CLOEXEC keeps the descriptor out of any child process, so only this test holds the lock.
  int held = ::open(dir.File("PLOVINAD.AAA").c_str(), O_RDONLY | O_CLOEXEC);
  // An exclusive lock marks the copy as a write still in progress, so it must be kept.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // The return value counts removed files: here only the two unlocked regular files.
  EXPECT_EQ(plov::RemoveStaleProfileCopies(ini.c_str()), 2);
  EXPECT_EQ(dir.Listing(),
            "PLOVAA.AAA PLOVCARD.INI PLOVIN12.345 PLOVINAA.AA PLOVINAB.AAA PLOVINAC.AAA "
            "PLOVINAD.AAA PLOVINaa.aaa abAA.AAA");
  ::close(held);
  // Once the lock is dropped, the same file counts as stale.
  EXPECT_EQ(plov::RemoveStaleProfileCopies(ini.c_str()), 1) << "released, it is stale";
}

}  // namespace
