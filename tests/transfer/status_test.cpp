/*
 * Tests status reporting. Reports deeper than the level limit, or made with no callback, are
 * dropped and return 1, while reports handed on return 0. In code mode the callback gets bare
 * codes, with traces as 0. In text mode it gets the message text, with $-placeholders filled from
 * SetPlaceholder. Placeholder values and texts are cut to fixed lengths, code mode is locked while
 * a session runs, and DebugLog appends CR LF text to a file named dbg in the current directory.
 */
#include "transfer/status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fake_line.h"
#include "support/temp_dir.h"
#include "transfer/debug_log.h"
#include "transfer/session_flags.h"

namespace {

using testing_pc::RecordStatus;
using testing_pc::StatusLog;

struct StatusTest : ::testing::Test {
  // Values read by messages 104, 108 and 502 below: with P = 2 and B = 2400, code 104 reads
  // "Looking for modem on COM2 at 2400 baud."
  StatusTest() {
    plov::SetPlaceholder('P', "2");
    plov::SetPlaceholder('B', "2400");
    plov::SetPlaceholder('F', "/tmp/PLOVAB12CD");
  }
};

TEST_F(StatusTest, LevelLimitDropsDeeperReports) {
  plov::StatusOutputOpen(2, RecordStatus);
  // Level 3 is deeper than the limit of 2, so the report is dropped and the call returns 1.
  EXPECT_EQ(plov::ReportStatus(3, 301), 1);
  EXPECT_TRUE(StatusLog().empty());
  plov::StatusOutputOpen(4, RecordStatus);
  EXPECT_EQ(plov::ReportStatus(3, 301), 0);
  ASSERT_EQ(StatusLog().size(), 1u);
  EXPECT_EQ(StatusLog()[0].text, "We got NO CARRIER from modem.");
}

TEST_F(StatusTest, WithoutCallbackOrAfterCloseEverythingIsDropped) {
  plov::StatusOutputOpen(4, nullptr);
  EXPECT_EQ(plov::ReportStatus(1, 107), 1);
  plov::StatusOutputOpen(4, RecordStatus);
  plov::StatusOutputClose();
  EXPECT_EQ(plov::ReportStatus(1, 107), 1);
  EXPECT_TRUE(StatusLog().empty());
}

TEST_F(StatusTest, CodeModeHandsOnBareCodesTracesAsZero) {
  plov::SetStatusCodeMode(1);
  plov::StatusOutputOpen(4, RecordStatus);
  // A trace, level 4 with code 0, still reaches the callback, as code 0.
  EXPECT_EQ(plov::ReportStatus(4, 0, "we read %d bytes", 12), 0);
  EXPECT_EQ(plov::ReportStatus(2, 104), 0);
  ASSERT_EQ(StatusLog().size(), 2u);
  EXPECT_EQ(StatusLog()[0].code, 0);
  EXPECT_EQ(StatusLog()[1].code, 104);
  EXPECT_TRUE(StatusLog()[1].text.empty());
}

TEST_F(StatusTest, TextModeFillsPlaceholdersOfEvenCodesAndTraces) {
  plov::StatusOutputOpen(4, RecordStatus);
  plov::ReportStatus(2, 104);
  plov::ReportStatus(1, 107);
  plov::ReportStatus(4, 0, "opened $F (%d)", 3);
  plov::SetPlaceholder('P', "$P");
  plov::ReportStatus(3, 100);
  ASSERT_EQ(StatusLog().size(), 4u);
  EXPECT_EQ(StatusLog()[0].text, "Looking for modem on COM2 at 2400 baud.");
  EXPECT_EQ(StatusLog()[1].text, "Dialing the modem.");
  EXPECT_EQ(StatusLog()[2].text, "opened /tmp/PLOVAB12CD (3)");
  EXPECT_EQ(StatusLog()[3].text, "Can't initialize COM$P") << "each placeholder filled once";
}

TEST_F(StatusTest, PlaceholdersAreCutToTheirFieldAndTextsTo80) {
  std::string longValue(100, 'x');
  plov::SetPlaceholder('A', longValue.c_str());
  // A is cut to 9 characters and F to 49. Q is not a placeholder, so setting it gives -1.
  EXPECT_EQ(std::string(plov::PlaceholderValue('A')), std::string(9, 'x'));
  plov::SetPlaceholder('F', longValue.c_str());
  EXPECT_EQ(std::string(plov::PlaceholderValue('F')).size(), 49u);
  EXPECT_EQ(plov::SetPlaceholder('Q', "1"), -1);

  char text[plov::kStatusTextBuffer];
  EXPECT_EQ(plov::StatusMessageText(502, text), 1);
  EXPECT_EQ(std::string(text), "Error writing to " + std::string(49, 'x') + "!");
  plov::StatusOutputOpen(4, RecordStatus);
  plov::ReportStatus(4, 0, "%s $F", std::string(150, 'y').c_str());
  ASSERT_EQ(StatusLog().size(), 1u);
  // The trace text is 150 y's, a blank and the F value; the cut at 80 keeps only y's.
  EXPECT_EQ(StatusLog()[0].text, std::string(80, 'y'));
}

TEST_F(StatusTest, CodesWithoutTextAreDropped) {
  plov::StatusOutputOpen(4, RecordStatus);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(plov::ReportStatus(2, 110), 1);
  EXPECT_EQ(plov::ReportStatus(2, 600), 1);
  EXPECT_EQ(plov::ReportStatus(2, 99), 1);
  // Only 110 prints the bad-code line; 600, 99, 150 and 0 are dropped without a word.
  EXPECT_EQ(plov::ReportStatus(2, 150), 1) << "no slot of its own";
  EXPECT_EQ(plov::ReportStatus(2, 0), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "BAD CODE NUMBER! - code = 110\n");
  EXPECT_TRUE(StatusLog().empty());
}

TEST_F(StatusTest, MessageTextLookup) {
  char text[plov::kStatusTextBuffer] = "junk";
  EXPECT_EQ(plov::StatusMessageText(303, text), 1);
  EXPECT_STREQ(text, "Hanging up the phone.");
  EXPECT_EQ(plov::StatusMessageText(0, text), 0);
  // Code 0 has no text: the buffer is emptied and 0 is returned.
  EXPECT_STREQ(text, "");
  EXPECT_EQ(plov::StatusMessageText(108, text), 1);
  EXPECT_STREQ(text, "Found a modem on COM2");
  EXPECT_EQ(plov::StatusMessageText(509, text), 1);
  EXPECT_STREQ(text, "Maximum file size exceeded!");
}

int16_t SwitchToTextMode(int16_t code) {
  // Tries to leave code mode from inside the callback.
  plov::SetStatusCodeMode(0);
  return RecordStatus(code);
}

TEST_F(StatusTest, CodeModeCannotBeChangedDuringASession) {
  plov::SetStatusCodeMode(1);
  plov::TheSessionFlags().sessionActive = true;
  plov::StatusOutputOpen(4, SwitchToTextMode);
  plov::ReportStatus(1, 107);
  // Still a bare code after the callback's switch, because sessionActive is set.
  plov::ReportStatus(1, 201);
  EXPECT_TRUE(plov::StatusCodeMode());
  ASSERT_EQ(StatusLog().size(), 2u);
  EXPECT_EQ(StatusLog()[1].code, 201);
  EXPECT_TRUE(StatusLog()[1].text.empty());
}

TEST(DebugLog, AppendsDosTextToDbg) {
  testing_pc::TempDir dir;
  std::string old = std::filesystem::current_path();
  // DebugLog writes to dbg in the current directory, so the test moves there and back.
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(plov::DebugLog("line %d\n", 1), 0);
  EXPECT_EQ(plov::DebugLog("line %d\n", 2), 0);
  std::filesystem::current_path(old);
  EXPECT_EQ(testing_pc::TempDir::ReadBytes(dir.File("dbg")), "line 1\r\nline 2\r\n");
}

}  // namespace
