/*
 * Runs the session as a line machine. Consume cuts the incoming bytes into LF-ended lines no
 * longer than the current phase allows, and TakeLine hands each line to TakeLogin before login or
 * to TakeBlock after it. Reply, Ack and Nak record the answer and its reason, while HangUp ends
 * the call. The phase moves from login to blocks on a valid login, then to storing on a short
 * block. From storing it moves to complete or back to blocks through Stored, which the caller must
 * call after each kStore.
 */
#include "plovrecv/protocol/receive_session.h"

#include <algorithm>
#include <cstring>

#include "codec/block_codec.h"

namespace plovrecv {

namespace {

// These are one-byte arrays with no terminator, always viewed with length 1; being static, reply_
// may point at them after the call returns.
constexpr char kAckText[] = {static_cast<char>(plov::kAck)};
constexpr char kNakText[] = {static_cast<char>(plov::kNak)};

// Every byte of an encoded block has its top bit set, which is how a block line is told apart from
// an ASCII login line sent again.
bool IsBlockByte(uint8_t b) {
  return b >= 0x80;
}

}  // namespace

ReceiveSession::ReceiveSession(const SessionLimits& limits) : limits_(limits) {
  line_.reserve(plov::kLoginLineSize);
}

size_t ReceiveSession::LineLimit() const {
  // Without the LF: a login line of 79 bytes, or the longest encoded block.
  if (phase_ == Phase::kLogin) return plov::kLoginLineSize - 1;
  return static_cast<size_t>(plov::EncodedLength(chunk_, plov::kEncodingPacked)) - 1;
}

ReceiveSession::Step ReceiveSession::Consume(std::span<const uint8_t> bytes, size_t& used) {
  used = 0;
  // While storing, no bytes are taken; the caller keeps them until Stored has moved the phase on.
  if (phase_ == Phase::kStoring) return Step::kNeedMore;
  while (used < bytes.size()) {
    size_t limit = LineLimit();
    const uint8_t* start = bytes.data() + used;
    const uint8_t* end = bytes.data() + bytes.size();
    const uint8_t* lf = std::find(start, end, plov::kLineFeed);
    size_t take = static_cast<size_t>(lf - start);
    // The limit is checked on the line so far plus the new bytes, so a line split across reads is
    // bounded as well.
    if (line_.size() + take > limit) {
      // Counts the bytes up to the first one past the limit: with limit 79, an empty line and 100
      // bytes with no LF, 80 bytes are used.
      used += std::min(take, limit - line_.size() + 1);
      return HangUp("line too long");
    }
    line_.insert(line_.end(), start, lf);
    used += take;
    // With no LF yet, the partial line stays in line_ for the next Consume.
    if (lf == end) break;
    ++used;  // the LF
    // Returning after one line lets each answer be sent before the next line is looked at.
    return TakeLine();
  }
  return Step::kNeedMore;
}

ReceiveSession::Step ReceiveSession::TakeLine() {
  std::string_view text(reinterpret_cast<const char*>(line_.data()), line_.size());
  if (phase_ == Phase::kLogin) {
    Step step = TakeLogin(text);
    line_.clear();
    return step;
  }
  // Every line after login counts here: good blocks, bad blocks and repeated login lines alike.
  if (++blockLines_ > limits_.maxBlockLines) return HangUp("too many blocks");
  bool block = !line_.empty() && std::all_of(line_.begin(), line_.end(), IsBlockByte);
  if (!block) {
    // The card sends its login line again when our answer was slow; it gets
    // the same answer until the first block is in.
    bool repeat = text == acceptedLogin_ && file_.blocks == 0 && phase_ == Phase::kBlocks;
    line_.clear();
    return repeat ? Reply(plov::kLoginOk) : Nak("not a block");
  }
  return TakeBlock();
}

ReceiveSession::Step ReceiveSession::TakeLogin(std::string_view line) {
  // The count comes before parsing, so malformed lines use up the allowance too.
  if (++loginLines_ > limits_.maxLoginLines) return HangUp("too many login attempts");
  plov::LoginInfo login;
  int check = plov::ParseLoginLine(line, login);
  if (check != plov::kLoginValid) {
    return Nak(check == plov::kLoginBadCrc ? "login CRC wrong" : "login line malformed");
  }
  if (login.blockSize < kMinBlockSize || login.blockSize > kMaxBlockSize) {
    return Nak("login block size out of range");
  }
  file_.login = login;
  std::memcpy(key_, login.key, sizeof key_);
  // chunk_ is the decoded data length of a full block.
  chunk_ = plov::ChunkSize(login.blockSize, plov::kEncodingPacked);
  acceptedLogin_.assign(line);
  phase_ = Phase::kBlocks;
  line_.reserve(LineLimit());  // the one allocation the blocks need
  return Reply(plov::kLoginOk);
}

ReceiveSession::Step ReceiveSession::TakeBlock() {
  int length = static_cast<int>(line_.size());
  // The key's characters get their top bit set by the first decode; that is
  // the form every later block is scrambled with, so keep it.
  int check = plov::DecodeBlock(line_, length, key_, plov::kEncodingPacked);
  // DecodeBlock decodes in place and sets length to the decoded data length.
  if (check != 0 || length > chunk_) {
    line_.clear();
    return Nak(check != 0 ? "block CRC wrong" : "block longer than a chunk");
  }
  std::string_view data(reinterpret_cast<const char*>(line_.data()), static_cast<size_t>(length));
  if (phase_ == Phase::kComplete) {
    // Some senders follow the end block with an empty one.
    line_.clear();
    return length == 0 ? Ack() : Nak("data after the end block");
  }
  if (file_.bytes.size() + data.size() > limits_.maxFileBytes) return HangUp("file too large");
  // Saved before the block is appended, so Stored(false) can remove exactly this block.
  sizeBeforeEnd_ = file_.bytes.size();
  file_.bytes.append(data);
  ++file_.blocks;
  line_.clear();
  // A full chunk means more blocks follow; anything shorter, even an empty block, is the end
  // block. With chunk 100, a 100-byte block gets an ACK, while a 37-byte one makes the file ready
  // to store.
  if (length == chunk_) return Ack();
  phase_ = Phase::kStoring;
  return Step::kStore;
}

std::string_view ReceiveSession::Stored(bool ok) {
  // Outside storing, an answer changes nothing and gives no reply.
  if (phase_ != Phase::kStoring) return {};
  if (ok) {
    phase_ = Phase::kComplete;
    ++acks_;
    return {kAckText, 1};
  }
  // Rolls the end block back and returns to blocks, so the card's resend is taken as the end block
  // again.
  file_.bytes.resize(sizeBeforeEnd_);
  --file_.blocks;
  phase_ = Phase::kBlocks;
  ++naks_;
  reason_ = "not stored";
  return {kNakText, 1};
}

ReceiveSession::Step ReceiveSession::Reply(std::string_view text) {
  reply_ = text;
  return Step::kReply;
}

ReceiveSession::Step ReceiveSession::Ack() {
  ++acks_;
  return Reply({kAckText, 1});
}

ReceiveSession::Step ReceiveSession::Nak(std::string_view why) {
  ++naks_;
  reason_.assign(why);
  return Reply({kNakText, 1});
}

ReceiveSession::Step ReceiveSession::HangUp(std::string_view why) {
  line_.clear();
  // Frees the line buffer of a call that is about to close.
  line_.shrink_to_fit();
  reason_.assign(why);
  return Step::kHangUp;
}

}  // namespace plovrecv
