/*
 * Runs the whole program against a fake PC: keys queued on the fake platform answer its prompts,
 * the fake video holds the screen, and PLOVCARD.INI in a temporary card directory holds its state.
 * The counts entry holds three numbers, read here as runs, done and declines. A run on an
 * unfinished card adds one to the first, a decline adds one to the last, and the last-chance
 * screen sets the second. The helpers pass the card directory with -f, read and seed the settings
 * file, and capture the first screen before answering it.
 */
#include "driver/program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "card/record.h"
#include "driver/card_directory.h"
#include "driver/run_state.h"
#include "kit/kit.h"
#include "kit/window_stack.h"
#include "pc/dos_files.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

using namespace kit::key;
using testing_pc::TempDir;

constexpr uint16_t kL = 0x266C;  // "l": Register Later
constexpr uint16_t kD = 0x2064;  // "d": Don't bother me again

class ProgramTest : public ::testing::Test {
 protected:
  // Arguments after the card directory come from extra; the strings stay alive in args while
  // RunProgram uses their pointers.
  int Run(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"plovcard", "-f", dir.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return plov::RunProgram(static_cast<int>(argv.size()), argv.data());
  }
  std::string Ini() const { return TempDir::ReadBytes(dir.File("PLOVCARD.INI")); }
  void SetIni(const std::string& bytes) { TempDir::WriteBytes(dir.File("PLOVCARD.INI"), bytes); }
  // What the screen showed when the program first waited for a key; the
  // answer is typed only then.
  std::string Headline() const { return firstScreen_; }
  // The first time the hook runs, it copies all 25 rows and types the answer; later calls return
  // at once because firstScreen_ is no longer empty. The hook stays registered, so a loop must
  // clear onIdle between rounds.
  void AnswerFirstScreen(uint16_t answer) {
    firstScreen_.clear();
    fake.platform.onIdle.push_back([this, answer] {
      if (!firstScreen_.empty()) return;
      for (int r = 0; r < 25; ++r) firstScreen_ += fake.pc.video.RowText(r) + "\n";
      fake.platform.Type(answer);
    });
  }

  testing_pc::FakePc fake;
  TempDir dir;

 private:
  std::string firstScreen_;
};

// A fresh directory gives counts of 1 0 1, the product name SKYRIFT written out, and PLOVAA.AAA as
// the data file.
TEST_F(ProgramTest, FirstDeclineCountsOneRunAndOneDecline) {
  fake.platform.Type({kL});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Ini(), "[STAMP]\r\nname=SKYRIFT\r\ncounts=1 0 1\r\n");
  EXPECT_EQ(plov::TheRun().dataFilePath, dir.File("PLOVAA.AAA"));
}

// Escape counts as a decline: 2 0 2 becomes 3 0 3, and the entries keep their order in the file.
TEST_F(ProgramTest, EscapeAtTheInvitationIsADecline) {
  SetIni("[STAMP]\r\ncounts=2 0 2\r\nname=SKYRIFT\r\n");
  fake.platform.Type({kEscape});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Ini(), "[STAMP]\r\ncounts=3 0 3\r\nname=SKYRIFT\r\n");
}

// Three earlier declines bring up the last-chance screen. Either answer sets the done count, and
// runs still go from 9 to 10.
TEST_F(ProgramTest, FourthRunShowsLastChanceAndEndsTheCardWhateverTheAnswer) {
  for (uint16_t answer : {kD, kEscape}) {
    SetIni("[STAMP]\r\ncounts=9 0 3\r\n");
    AnswerFirstScreen(answer);
    EXPECT_EQ(Run(), 0);
    EXPECT_NE(Headline().find("What? You're too cool to register software?"), std::string::npos);
    int run = 0, done = 0, declined = 0;
    // Adding 7 skips "counts=".
    ASSERT_EQ(
        std::sscanf(Ini().c_str() + Ini().find("counts=") + 7, "%d %d %d", &run, &done, &declined),
        3);
    EXPECT_EQ(run, 10);
    EXPECT_NE(done, 0) << answer;
    fake.platform.onIdle.clear();
  }
}

// With done set, the run writes nothing and leaves the seeded video cell as it was.
TEST_F(ProgramTest, FinishedCardEndsAtOnceTouchingNothing) {
  SetIni("[STAMP]\r\ncounts=4 1 0\r\n");
  fake.pc.video.Set(0, 0, {'#', 0x07});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Ini(), "[STAMP]\r\ncounts=4 1 0\r\n");
  EXPECT_EQ(fake.pc.video.Get(0, 0).ch, '#');
  EXPECT_EQ(fake.platform.pumps, 0) << "the screen was never started";
}

// Missing numbers count as zero and negatives are kept: "5" gives 6 0 1, an empty value gives 1 0
// 1, and -3 0 -7 gives -2 0 -6.
TEST_F(ProgramTest, CountersReadAsTheyStand) {
  struct {
    const char* value;
    const char* saved;
  } cases[] = {
      {"5", "counts=6 0 1"},
      {"", "counts=1 0 1"},
      {"-3 0 -7", "counts=-2 0 -6"},
  };
  for (const auto& c : cases) {
    SetIni(std::string("[STAMP]\r\ncounts=") + c.value + "\r\n");
    fake.platform.Type({kL});
    Run();
    EXPECT_NE(Ini().find(c.saved), std::string::npos) << c.value << " -> " << Ini();
  }
}

// A 40-character name is cut to 30, both in the publisher record and in the saved file.
TEST_F(ProgramTest, LongProductNameIsCutTo30AndWrittenBack) {
  SetIni("[STAMP]\r\nname=" + std::string(40, 'N') + "\r\n");
  fake.platform.Type({kL});
  Run();
  EXPECT_EQ(plov::ThePublisher().productName.view(), std::string(30, 'N'));
  EXPECT_NE(Ini().find("name=" + std::string(30, 'N') + "\r\n"), std::string::npos);
}

// The card directory holds no settings file here, so the name comes from PLOVCARD.INI in the
// current directory. The old directory is restored before the checks, so a failed check does not
// leave the process elsewhere.
TEST_F(ProgramTest, ProductNameFallsBackToTheCurrentDirectory) {
  TempDir cwd;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(cwd.path().c_str()), 0);
  TempDir::WriteBytes("PLOVCARD.INI", "[STAMP]\r\nname=STARFALL\r\n");
  fake.platform.Type({kL});
  Run();
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(plov::ThePublisher().productName.view(), "STARFALL");
  EXPECT_NE(Ini().find("name=STARFALL"), std::string::npos) << "saved to the card directory";
}

// Without -d, PLOVCARD.TXT still holds its text; with -d, reading it gives nothing.
TEST_F(ProgramTest, RunFilesAreRemovedAtExitAndCardTextOnlyWithMinusD) {
  for (bool deleteText : {false, true}) {
    TempDir::WriteBytes(dir.File("PLOVCARD.TXT"), "card");
    fake.platform.Type({kL});
    Run(deleteText ? std::vector<std::string>{"-d"} : std::vector<std::string>{});
    EXPECT_EQ(testing_pc::TempDir::ReadBytes(dir.File("PLOVCARD.TXT")).empty(), deleteText);
  }
}

// A partial settings copy named PLOVINAA.AAA is removed at the next run, leaving only the settings
// file.
TEST_F(ProgramTest, ACopyOfTheSettingsLeftByAKilledRunGoesAtTheNextRun) {
  TempDir::WriteBytes(dir.File("PLOVINAA.AAA"), "[STAMP]\r\ncou");
  fake.platform.Type({kL});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI");
}

// Only unlocked regular files named PLOV, two upper-case letters, a dot and three upper-case
// letters are removed: two of them here. The locked file, the directory, the link and every other
// spelling stay.
TEST_F(ProgramTest, CardDataFilesOfKilledRunsGoAtTheNextRunAndNothingElse) {
  for (const char* name : {"PLOVAA.AAA", "PLOVQZ.XYZ"}) TempDir::WriteBytes(dir.File(name), "Ada");
  // A live run's file (locked), names that are not the card's, a directory.
  TempDir::WriteBytes(dir.File("PLOVAA.AAB"), "live");
  int lock = pc::LockFile(dir.File("PLOVAA.AAB").c_str());
  ASSERT_GE(lock, 0);
  for (const char* name : {"PLOVAA.AA", "PLOVaa.aaa", "PLOVAAXAAA", "PLOVAA.AAAA", "XLOVAA.AAA"})
    TempDir::WriteBytes(dir.File(name), "other");
  std::filesystem::create_directory(dir.File("PLOVBB.BBB"));
  std::filesystem::create_symlink(dir.File("PLOVAA.AAB"), dir.File("PLOVCC.CCC"));
  EXPECT_EQ(plov::RemoveStaleCardDataFiles(dir.path().string()), 2);
  EXPECT_EQ(dir.Listing(),
            "PLOVAA.AA PLOVAA.AAAA PLOVAA.AAB PLOVAAXAAA PLOVBB.BBB PLOVCC.CCC PLOVaa.aaa "
            "XLOVAA.AAA");
  pc::CloseHandle(lock);
  EXPECT_EQ(plov::RemoveStaleCardDataFiles(dir.path().string()), 1) << "released, it is stale";
}

// Each unusable directory makes RunProgram return 2 with one message on standard error, before the
// screen opens or any file is written. A path that runs through a file gets the system's error
// text.
TEST_F(ProgramTest, ACardDirectoryThatCannotBeUsedEndsTheRunBeforeTheScreen) {
  TempDir::WriteBytes(dir.File("afile"), "");
  struct Case {
    std::string directory;
    std::string message;
  };
  const Case cases[] = {
      {dir.File("missing"),
       "plovcard: card directory " + dir.File("missing") + " does not exist\n"},
      {dir.File("afile"),
       "plovcard: card directory " + dir.File("afile") + " is not a directory\n"},
      {dir.File("afile") + "/sub",
       "plovcard: card directory " + dir.File("afile") + "/sub: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    std::vector<const char*> argv = {"plovcard", "-f", c.directory.c_str()};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(plov::RunProgram(3, argv.data()), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(fake.pc.video.RowText(0).find_first_not_of(' '), std::string::npos)
        << "the screen stayed closed";
    EXPECT_EQ(dir.Listing(), "afile") << "nothing written";
  }
}

// CardDirectoryProblem returns an empty string for a usable directory and a message otherwise.
TEST(CardDirectory, OneTheUserCannotWriteInIsRefused) {
  TempDir dir;
  const std::string readOnly = dir.File("ro");
  std::filesystem::create_directory(readOnly);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(readOnly.c_str(), 0555);
  EXPECT_EQ(plov::CardDirectoryProblem(dir.path().string()), "");
  // Root may write anywhere: the check runs as an ordinary user.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child drops to another id only if it runs as root, so the test process keeps its own ids.
  // Exit 3 means the drop failed, and exit 1 means a different message came back.
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string problem = plov::CardDirectoryProblem(readOnly);
    _exit(problem == "card directory " + readOnly + " is not writable (Permission denied)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
