// libFuzzer target: the receiving side of a call, fed hostile bytes in
// pieces. Checks that it never takes more bytes than it was given, answers
// only in the phase that allows the answer, and never passes its limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "codec/login_line.h"
#include "plovrecv/protocol/receive_session.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: how the store answers (bit per store) ; byte 1: piece length.
  uint8_t storeAnswers = data[0];
  size_t piece = data[1] % 64 + 1;
  data += 2;
  size_t left = size - 2;

  plovrecv::SessionLimits limits;
  limits.maxFileBytes = 1024;  // small, so that the limit is reached
  plovrecv::ReceiveSession session(limits);
  // A valid login first, so that the blocks phase is reached.
  char loginString[plov::kLoginLineSize];
  plov::FormatLoginString("05801", 2, 128, plov::kLoginVersion, loginString);
  char line[plov::kLoginLineSize];
  char key[plov::kKeyBufferSize];
  int n = plov::BuildLoginLine(loginString, line, key);
  size_t used = 0;
  if (storeAnswers & 0x80) {
    auto step = session.Consume(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(n)),
        used);
    Check(step == plovrecv::ReceiveSession::Step::kReply && session.loggedIn());
  }
  int stores = 0;
  while (left > 0) {
    size_t take = piece < left ? piece : left;
    std::span<const uint8_t> bytes(data, take);
    bool wasLoggedIn = session.loggedIn();
    bool wasComplete = session.complete();
    auto step = session.Consume(bytes, used);
    Check(used <= take);
    switch (step) {
      case plovrecv::ReceiveSession::Step::kNeedMore:
        Check(used == take);
        break;
      case plovrecv::ReceiveSession::Step::kReply:
        Check(used > 0 && session.reply().size() >= 1);
        // "Login OK #" only answers a login line, never a block.
        if (session.reply().size() > 1) Check(session.loggedIn());
        if (session.reply().size() > 1 && wasLoggedIn) Check(session.file().blocks == 0);
        break;
      case plovrecv::ReceiveSession::Step::kStore: {
        Check(wasLoggedIn && !wasComplete && session.storing());
        Check(session.file().bytes.size() <= limits.maxFileBytes);
        size_t noMore = 0;
        Check(session.Consume(bytes.subspan(used), noMore) ==
                  plovrecv::ReceiveSession::Step::kNeedMore &&
              noMore == 0);
        bool ok = (storeAnswers >> (stores++ % 7)) & 1;
        auto reply = session.Stored(ok);
        Check(reply.size() == 1 && session.complete() == ok && !session.storing());
        Check(session.Stored(ok).empty());
        break;
      }
      case plovrecv::ReceiveSession::Step::kHangUp:
        Check(!session.reason().empty());
        return 0;
    }
    Check(session.file().bytes.size() <= limits.maxFileBytes);
    Check(session.file().blocks <= limits.maxBlockLines);
    data += used;
    left -= used;
    if (used == 0 && step != plovrecv::ReceiveSession::Step::kNeedMore) break;
  }
  return 0;
}
