#include "support/ack_losing_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "codec/block_codec.h"
#include "codec/login_line.h"
#include "support/loopback.h"

namespace testing_pc {

namespace {

// The longest line the relay looks at; longer ones are passed unread.
constexpr size_t kLineLimit = 8192;

bool SendAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, bytes, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Watches the card's side of a call line by line: the login line gives the
// block size, and a block shorter than a full one is the end block.
class CardStream {
 public:
  // True when the bytes complete the end block.
  bool Take(const uint8_t* bytes, size_t n) {
    bool end = false;
    for (size_t i = 0; i < n; ++i) {
      if (bytes[i] != plov::kLineFeed) {
        if (line_.size() < kLineLimit) line_.push_back(static_cast<char>(bytes[i]));
        continue;
      }
      end = TakeLine() || end;
      line_.clear();
    }
    return end;
  }

 private:
  bool TakeLine() {
    bool block = !line_.empty() && std::all_of(line_.begin(), line_.end(), [](char c) {
      return static_cast<uint8_t>(c) >= 0x80;
    });
    if (!block) {
      plov::LoginInfo login;
      if (plov::ParseLoginLine(line_, login) == plov::kLoginValid) {
        fullLine_ = plov::EncodedLength(plov::ChunkSize(login.blockSize, plov::kEncodingPacked),
                                        plov::kEncodingPacked);
      }
      return false;
    }
    // With its LF, a full block's line is fullLine_ bytes long.
    return fullLine_ > 0 && line_.size() + 1 < static_cast<size_t>(fullLine_);
  }

  std::string line_;
  int fullLine_ = 0;
};

}  // namespace

AckLosingRelay::AckLosingRelay(uint16_t receiverPort, Loss loss)
    : receiverPort_(receiverPort), loss_(loss) {
  int port = 0;
  listener_ = testing_pc::ListenOnLoopback(4, &port);
  if (listener_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
  port_ = static_cast<uint16_t>(port);
  thread_ = std::thread([this] { Run(); });
}

AckLosingRelay::~AckLosingRelay() {
  if (thread_.joinable()) {
    char one = 1;
    if (::write(stop_[1], &one, 1) != 1) {
      // A pipe with room for a byte always takes it.
    }
    thread_.join();
  }
  for (int fd : {listener_, stop_[0], stop_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void AckLosingRelay::Note(bool lostAnswer, bool callEnded, const std::string& problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lostAnswer) lostAnswer_ = true;
  if (callEnded) ++callsEnded_;
  if (!problem.empty() && problem_.empty()) problem_ = problem;
  changed_.notify_all();
}

template <typename Ready>
bool AckLosingRelay::Wait(int timeoutMs, Ready ready) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

bool AckLosingRelay::WaitForLostAnswer(int timeoutMs) {
  return Wait(timeoutMs, [this] { return lostAnswer_; });
}

bool AckLosingRelay::WaitForCallsEnded(int count, int timeoutMs) {
  return Wait(timeoutMs, [this, count] { return callsEnded_ >= count; });
}

std::string AckLosingRelay::Problem() {
  std::lock_guard<std::mutex> lock(mutex_);
  return problem_;
}

void AckLosingRelay::Run() {
  bool first = true;
  for (;;) {
    std::array<pollfd, 2> fds{pollfd{listener_, POLLIN, 0}, pollfd{stop_[0], POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    int card = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (card < 0) continue;
    // One call at a time: the card hangs up before it dials again.
    Relay(card, first);
    first = false;
  }
}

void AckLosingRelay::Relay(int cardSide, bool lossy) {
  int receiverSide = ConnectToLoopback(receiverPort_);
  if (receiverSide < 0) {
    ::close(cardSide);
    Note(false, true, "the receiver did not answer the relay");
    return;
  }
  CardStream stream;
  bool endBlockSent = false;
  std::array<uint8_t, 4096> buffer{};
  for (;;) {
    std::array<pollfd, 3> fds{pollfd{cardSide, POLLIN, 0}, pollfd{receiverSide, POLLIN, 0},
                              pollfd{stop_[0], POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[2].revents != 0) break;
    if (fds[0].revents != 0) {
      ssize_t n = ::recv(cardSide, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      if (stream.Take(buffer.data(), static_cast<size_t>(n))) endBlockSent = true;
      if (!SendAll(receiverSide, buffer.data(), static_cast<size_t>(n))) break;
    }
    if (fds[1].revents != 0) {
      ssize_t n = ::recv(receiverSide, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      if (lossy && endBlockSent) {
        // The answer to the end block, and anything after it, goes nowhere.
        Note(true, false);
        if (loss_ == Loss::kDropTheLine) break;
        continue;
      }
      if (!SendAll(cardSide, buffer.data(), static_cast<size_t>(n))) break;
    }
  }
  ::close(cardSide);
  ::close(receiverSide);
  Note(false, true);
}

}  // namespace testing_pc
