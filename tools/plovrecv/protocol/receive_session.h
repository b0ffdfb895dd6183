#pragma once
// The receiving side of one PLOV call, free of any I/O: bytes from the line go
// in, and out come the replies to send, the registration to store once the end
// block is in, or the reason to hang up. Every byte is taken as hostile: lines
// are bounded by the phase they arrive in, and so are the logins, the blocks
// and the size of the file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/login_line.h"

namespace plovrecv {

struct SessionLimits {
  int maxLoginLines = 32;          // the card sends its login line at most 24 times
  int maxBlockLines = 128;         // good and bad blocks together
  size_t maxFileBytes = 8 * 1024;  // a card data file is well under 1 kB
};

inline constexpr int kMinBlockSize = 128;
inline constexpr int kMaxBlockSize = 2048;

// What a finished call delivers.
struct ReceivedFile {
  plov::LoginInfo login;
  std::string bytes;  // the card data file as sent
  int blocks = 0;
};

class ReceiveSession {
 public:
  enum class Step {
    kNeedMore,  // all bytes taken; read more
    kReply,     // send reply()
    kStore,     // store file(), then call Stored() and send its reply
    kHangUp,    // close the call; reason() says why
  };

  explicit ReceiveSession(const SessionLimits& limits = {});

  // Takes bytes up to the end of the first line that asks for an answer;
  // `used` tells how many were taken. Bytes after it wait for the next call.
  Step Consume(std::span<const uint8_t> bytes, size_t& used);

  // The store's answer to kStore: ACK when the file is safely stored, NAK
  // (and the end block forgotten, so that its re-send is taken) when not.
  std::string_view Stored(bool ok);

  std::string_view reply() const { return reply_; }
  // Why the last NAK was sent, or why to hang up.
  std::string_view reason() const { return reason_; }
  const ReceivedFile& file() const { return file_; }
  bool loggedIn() const { return phase_ != Phase::kLogin; }
  bool complete() const { return phase_ == Phase::kComplete; }
  bool storing() const { return phase_ == Phase::kStoring; }
  int acks() const { return acks_; }
  int naks() const { return naks_; }

 private:
  enum class Phase { kLogin, kBlocks, kStoring, kComplete };

  size_t LineLimit() const;
  Step TakeLine();
  Step TakeLogin(std::string_view line);
  Step TakeBlock();
  Step Reply(std::string_view text);
  Step Ack();
  Step Nak(std::string_view why);
  Step HangUp(std::string_view why);

  SessionLimits limits_;
  Phase phase_ = Phase::kLogin;
  std::vector<uint8_t> line_;  // the line so far, without its LF
  std::string acceptedLogin_;
  char key_[plov::kKeyBufferSize] = {};
  int chunk_ = 0;
  int loginLines_ = 0;
  int blockLines_ = 0;
  size_t sizeBeforeEnd_ = 0;
  int acks_ = 0;
  int naks_ = 0;
  std::string_view reply_;
  std::string reason_;
  ReceivedFile file_;
};

}  // namespace plovrecv
