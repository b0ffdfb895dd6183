// The receive session alone, bytes in and answers out: each reason for a NAK
// or a hang-up, the line limit of each phase, and the re-send of an end block
// whose store failed.

#include "plovrecv/protocol/receive_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/block_codec.h"
#include "codec/login_line.h"
#include "support/plov_caller.h"

namespace {

using plovrecv::ReceiveSession;
using Step = ReceiveSession::Step;

// The line a card would send and the key that BuildLoginLine fills in beside it; the tests hand
// this key to EncodedBlock for every block after the login.
struct Login {
  std::string line;
  char key[plov::kKeyBufferSize] = {};
};

// Builds a login for protocol 2 with the given block size and kLoginVersion; a count of zero or
// less from BuildLoginLine leaves the line empty instead of assigning a negative length.
Login MakeLogin(int blockSize, std::string_view code = "05801") {
  char loginString[plov::kLoginLineSize];
  plov::FormatLoginString(code, 2, blockSize, plov::kLoginVersion, loginString);
  char line[plov::kLoginLineSize];
  Login login;
  int n = plov::BuildLoginLine(loginString, line, login.key);
  login.line.assign(line, n > 0 ? static_cast<size_t>(n) : 0);
  return login;
}

// Feeds text; the step of the first line that asks for something, with all
// bytes up to it taken.
Step Feed(ReceiveSession& session, std::string_view text, size_t* usedOut = nullptr) {
  // Consume reports through `used` how many bytes it took; the check makes sure it never claims
  // more than it was given.
  size_t used = 0;
  Step step = session.Consume(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), used);
  EXPECT_LE(used, text.size());
  if (usedOut != nullptr) *usedOut = used;
  return step;
}

std::string Reply(const ReceiveSession& s) {
  return std::string(s.reply());
}

// Answers are compared as one-character strings against reply().
const std::string kAck(1, static_cast<char>(plov::kAck));
const std::string kNak(1, static_cast<char>(plov::kNak));

TEST(ReceiveSession, NaksEachBadLineWithItsReason) {
  Login good = MakeLogin(128);
  std::string badCrc = good.line;
  char& digit = badCrc[badCrc.size() - 2];  // the CRC's last hex digit
  // Swapping between '0' and '1' changes the digit whatever it was, so the CRC can never match by
  // chance.
  digit = digit == '0' ? '1' : '0';
  Login tooSmall = MakeLogin(64);
  struct Case {
    const char* name;
    bool loggedIn;  // the line comes after a good login
    std::string line;
    const char* reason;
  };
  char key[plov::kKeyBufferSize];
  std::memcpy(key, good.key, sizeof key);
  // A 103-byte block is a full block at block size 128, as in the hang-up test below; flipping one
  // bit of its fourth byte keeps it looking like a block but breaks its CRC.
  std::string damaged = testing_pc::EncodedBlock(std::string(103, 'x'), key);
  damaged[3] ^= 0x01;
  const Case cases[] = {
      {"login CRC", false, badCrc, "login CRC wrong"},
      {"login garbage", false, "hello\n", "login line malformed"},
      {"block size", false, tooSmall.line, "login block size out of range"},
      {"text among blocks", true, "hello\n", "not a block"},
      {"damaged block", true, damaged, "block CRC wrong"},
  };
  // Each case gets a fresh session, and the logged-in cases must first have the good login
  // answered.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveSession session;
    if (c.loggedIn) {
      ASSERT_EQ(Feed(session, good.line), Step::kReply);
    }
    ASSERT_EQ(Feed(session, c.line), Step::kReply);
    EXPECT_EQ(Reply(session), kNak);
    EXPECT_EQ(session.reason(), c.reason);
  }
}

TEST(ReceiveSession, HangsUpAtTheLimitOfEachPhase) {
  struct Case {
    const char* name;
    bool loggedIn;
    std::string input;  // fed until the session hangs up
    const char* reason;
  };
  Login good = MakeLogin(128);
  size_t blockLine = static_cast<size_t>(plov::EncodedLength(103, plov::kEncodingPacked));
  std::string manyBlocks;
  for (int i = 0; i < 129; ++i) manyBlocks += "x\n";
  std::string manyLogins;
  for (int i = 0; i < 33; ++i) manyLogins += "x\n";
  // 80 bytes with no newline pass the login line limit, which is why 79 bytes plus a newline are
  // accepted further down; blockLine bytes with no newline are one over the block limit. Every
  // "x\n" line is bad, so each gets a NAK and the session keeps counting until the 33rd login
  // attempt or the 129th block line.
  const Case cases[] = {
      {"login line of 80 bytes", false, std::string(80, 'A'), "line too long"},
      {"block line one byte over", true, std::string(blockLine, '\x80'), "line too long"},
      {"33 login lines", false, manyLogins, "too many login attempts"},
      {"129 block lines", true, manyBlocks, "too many blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveSession session;
    if (c.loggedIn) {
      ASSERT_EQ(Feed(session, good.line), Step::kReply);
    }
    std::string_view rest = c.input;
    Step step = Step::kNeedMore;
    // Feed stops at the first line that needs an answer, so the rest is fed again; requiring
    // `used` > 0 keeps the loop from spinning forever on a session that takes nothing.
    while (!rest.empty()) {
      size_t used = 0;
      step = Feed(session, rest, &used);
      ASSERT_GT(used, 0u);
      rest.remove_prefix(used);
      if (step == Step::kHangUp) break;
    }
    EXPECT_EQ(step, Step::kHangUp);
    EXPECT_EQ(session.reason(), c.reason);
  }
  // Just under the limits: the longest login line and the longest block are
  // taken as lines (a NAK, not a hang-up).
  ReceiveSession session;
  EXPECT_EQ(Feed(session, std::string(79, 'A') + "\n"), Step::kReply);
  ASSERT_EQ(Feed(session, good.line), Step::kReply);
  // blockLine - 1 bytes plus the newline make exactly blockLine bytes, the longest line accepted;
  // it is still not a valid block, hence the NAK.
  EXPECT_EQ(Feed(session, std::string(blockLine - 1, '\x80') + "\n"), Step::kReply);
  EXPECT_EQ(Reply(session), kNak);
}

TEST(ReceiveSession, TakesTheEndBlockAgainAfterAFailedStore) {
  Login login = MakeLogin(128);
  ReceiveSession session;
  ASSERT_EQ(Feed(session, login.line), Step::kReply);
  ASSERT_EQ(Reply(session), plov::kLoginOk);
  ASSERT_EQ(Feed(session, testing_pc::EncodedBlock(std::string(103, 'a'), login.key)),
            Step::kReply);
  ASSERT_EQ(Reply(session), kAck);
  // The card keeps the encoded end block and sends the same bytes again.
  std::string end = testing_pc::EncodedBlock("tail", login.key);
  // "tail" is shorter than a full chunk, so it ends the file and asks for a store.
  ASSERT_EQ(Feed(session, end), Step::kStore);
  EXPECT_TRUE(session.storing());
  EXPECT_EQ(Feed(session, end), Step::kNeedMore) << "nothing is taken while storing";
  // A failed store gives a NAK and drops the end block, leaving only the first 103 bytes, so the
  // card can send the same bytes again.
  EXPECT_EQ(session.Stored(false), kNak);
  EXPECT_EQ(session.file().bytes.size(), 103u) << "the end block is forgotten";
  ASSERT_EQ(Feed(session, end), Step::kStore);
  EXPECT_EQ(session.file().bytes, std::string(103, 'a') + "tail");
  EXPECT_EQ(session.Stored(true), kAck);
  EXPECT_TRUE(session.complete());
  EXPECT_EQ(session.Stored(true), "") << "one answer per store";
}

TEST(ReceiveSession, HangsUpOnAFileOverItsLimitAndTakesOneAtIt) {
  for (size_t size : {size_t{8192}, size_t{8193}}) {
    SCOPED_TRACE(size);
    Login login = MakeLogin(2048);
    ReceiveSession session;
    ASSERT_EQ(Feed(session, login.line), Step::kReply);
    size_t chunk = static_cast<size_t>(plov::ChunkSize(2048, plov::kEncodingPacked));
    std::string file(size, 'f');
    size_t at = 0;
    Step step = Step::kReply;
    while (step == Step::kReply) {
      // When the size is a multiple of the chunk, substr at the end gives an empty string, and
      // that empty block ends the file. The loop also stops as soon as a block gets anything other
      // than kReply, which is how 8193 bytes end in a hang-up.
      std::string data = file.substr(at, std::min(chunk, file.size() - at));
      at += data.size();
      step = Feed(session, testing_pc::EncodedBlock(data, login.key));
      if (data.size() < chunk) break;
    }
    if (size <= 8192) {
      EXPECT_EQ(step, Step::kStore);
      EXPECT_EQ(session.file().bytes, file);
    } else {
      EXPECT_EQ(step, Step::kHangUp);
      EXPECT_EQ(session.reason(), "file too large");
    }
  }
}

}  // namespace
