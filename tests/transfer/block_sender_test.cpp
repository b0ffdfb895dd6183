// The block sender against a scripted receiver: how the file is cut into
// blocks, what ends it, and how answers and silence count.

#include "transfer/block_sender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/block_codec.h"
#include "serial/com_port.h"
#include "support/fake_line.h"
#include "support/plov_line.h"
#include "support/temp_dir.h"
#include "transfer/status.h"

namespace {

using testing_pc::Ack;
using testing_pc::Nak;
using testing_pc::PlovLine;
using testing_pc::SerialRig;
using testing_pc::TempDir;

constexpr int kChunk = 1783;  // blockSize 2048
constexpr char kZ = '\x1A';

std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

class BlockSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
    receiver.StartInDataMode("1c0ffee");
    plov::StatusOutputOpen(4, testing_pc::RecordStatus);
  }
  int Send(const std::string& contents, int16_t seconds = 12) {
    TempDir::WriteBytes(path, contents);
    char key[plov::kKeyBufferSize] = "1c0ffee";
    return plov::SendCardFile(path.c_str(), key, 3, plov::kEncodingPacked, 2048, seconds);
  }
  std::vector<size_t> BlockSizes() const {
    std::vector<size_t> sizes;
    for (const std::string& b : receiver.blocks) sizes.push_back(b.size());
    return sizes;
  }
  std::string Received() const {
    std::string all;
    for (const std::string& b : receiver.blocks) all += b;
    return all;
  }
  SerialRig rig{{1}};
  PlovLine receiver{rig, 1};
  TempDir dir;
  std::string path = dir.File("PLOVAA.AAA");
};

TEST_F(BlockSenderTest, FileIsCutIntoBlocksAndEndedByAShortOne) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<size_t> blocks;
    std::string received;  // what the receiver ends up with
  };
  std::string full = Pattern(kChunk);
  std::string zAtChunkEnd = Pattern(kChunk - 1) + kZ;
  const std::vector<Case> cases = {
      {"500 bytes: one block, no empty one", Pattern(500), {500}, Pattern(500)},
      {"exactly one chunk: an empty end block", full, {kChunk, 0}, full},
      {"empty file: one empty block", "", {0}, ""},
      {"two chunks and a bit",
       Pattern(2 * kChunk + 5),
       {kChunk, kChunk, 5},
       Pattern(2 * kChunk + 5)},
      {"^Z at the end is not sent", Pattern(499) + kZ, {499}, Pattern(499)},
      {"^Z in the middle is sent",
       "ab" + std::string(1, kZ) + "cd",
       {5},
       "ab\x1A"
       "cd"},
      {"^Z ending a chunk mid-file is sent, the next byte starts the next block",
       zAtChunkEnd + Pattern(10),
       {kChunk, 10},
       zAtChunkEnd + Pattern(10)},
      // The byte behind such a ^Z is the file's last: it still goes out.
      {"one byte behind a ^Z at the chunk end", zAtChunkEnd + "Q", {kChunk, 1}, zAtChunkEnd + "Q"},
      {"a ^Z and then a final ^Z", zAtChunkEnd + kZ, {kChunk, 0}, zAtChunkEnd},
      // A ^Z dropped from a full chunk leaves a short block: that is the end.
      {"file ending in ^Z at the chunk end", zAtChunkEnd, {kChunk - 1}, Pattern(kChunk - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.blocks.clear();
    // Like the receiving system: a short block is the last, and nothing
    // after it is answered.
    bool ended = false;
    receiver.onBlock = [&ended](int, const std::string& data) {
      if (ended) return std::string();
      ended = data.size() < static_cast<size_t>(kChunk);
      return Ack();
    };
    EXPECT_EQ(Send(c.file), 0);
    EXPECT_EQ(BlockSizes(), c.blocks);
    EXPECT_EQ(Received(), c.received);
  }
  EXPECT_EQ(testing_pc::StatusTexts().back(), "Tranmission successful");
}

TEST_F(BlockSenderTest, NaksAndSilenceUseUpTheTries) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // to each send of the block; "" silence
    int result;
    size_t sends;
  };
  const std::vector<Case> cases = {
      {"NAK, NAK, NAK", {Nak(), Nak(), Nak()}, 108, 3},
      {"NAK, NAK, ACK", {Nak(), Nak(), Ack()}, 0, 3},
      {"three time-outs after one send", {""}, 108, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.blocks.clear();
    receiver.onBlock = [&c](int i, const std::string&) {
      return static_cast<size_t>(i) < c.replies.size() ? c.replies[static_cast<size_t>(i)]
                                                       : std::string();
    };
    EXPECT_EQ(Send(Pattern(100), 1), c.result);
    EXPECT_EQ(receiver.blocks.size(), c.sends);
    for (const std::string& b : receiver.blocks) EXPECT_EQ(b, Pattern(100)) << "the same block";
  }
}

TEST_F(BlockSenderTest, LateAckAfterATimeOutIsTakenWithoutASecondSend) {
  // One second of time-out; the ACK comes after about a second and a half.
  receiver.replyIdles = 27;
  EXPECT_EQ(Send(Pattern(100), 1), 0);
  EXPECT_EQ(receiver.blocks.size(), 1u);
  auto texts = testing_pc::StatusTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "we timed out!"), texts.end());
}

TEST_F(BlockSenderTest, AckAlreadyWaitingCountsForTheFirstBlock) {
  rig.line(1).Say(Ack());
  rig.fake.pc.Idle();
  receiver.onBlock = [](int, const std::string&) { return std::string(); };
  EXPECT_EQ(Send(Pattern(100)), 0);
  rig.fake.pc.Idle();
  EXPECT_EQ(receiver.blocks.size(), 1u) << "one block, taken as acknowledged";
}

TEST_F(BlockSenderTest, MissingFileAndAbort) {
  char key[plov::kKeyBufferSize] = "1c0ffee";
  EXPECT_EQ(plov::SendCardFile(dir.File("NONE").c_str(), key, 3, 1, 2048, 12), 101);
  EXPECT_TRUE(receiver.blocks.empty());
  // A file that opens but cannot be read (here a directory) is not sent as
  // an empty card.
  EXPECT_EQ(plov::SendCardFile(dir.path().c_str(), key, 3, 1, 2048, 12), 101);
  EXPECT_TRUE(receiver.blocks.empty());

  receiver.onBlock = [](int, const std::string&) { return std::string(); };
  rig.AbortAfter(10);
  EXPECT_EQ(Send(Pattern(100)), 110);
}

TEST(BlockTimeout, SecondsFromRateAndBlockSize) {
  EXPECT_EQ(plov::BlockTimeout(2400, 2048), 12);
  EXPECT_EQ(plov::BlockTimeout(1200, 2048), 21);
  EXPECT_EQ(plov::BlockTimeout(19200, 2048), 5);
  EXPECT_EQ(plov::BlockTimeout(2400, 128), 4);
  EXPECT_EQ(plov::BlockTimeout(9, 2048), 0);
  EXPECT_EQ(plov::BlockTimeout(2400, 0), 0);
}

}  // namespace
