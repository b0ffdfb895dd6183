#pragma once
// The running emulator: one thread and one poll() loop over the line, the
// TCP connection of the call and a signal descriptor. Each direction has a
// queue with a high-water mark; a source is read only while the queue it
// feeds is below the mark, so a side that stops reading slows the other
// down instead of filling memory.

#include <sys/socket.h>

#include <map>
#include <string>
#include <vector>

#include "byte_queue.h"
#include "line.h"
#include "modem.h"
#include "posix/unique_fd.h"
#include "util/log.h"

namespace plovmodem {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Resolves HOST:PORT; nothing, with `error` set, when it does not resolve.
std::vector<SocketAddress> Resolve(const std::string& address, std::string& error);

class Emulator : public ModemHost {
 public:
  static constexpr size_t kHighWater = 16 * 1024;
  static constexpr size_t kReadChunk = 512;

  // `addresses` holds the resolved form of every HOST:PORT the phone book
  // names.
  Emulator(Line& line, const util::Logger& log, PhoneBook book, unsigned connectSpeed,
           std::map<std::string, std::vector<SocketAddress>> addresses);

  // Runs until a signal arrives on `signalFd` (0) or the line fails for good
  // (1); returns the exit status.
  int Run(int signalFd);

  // ModemHost
  void ToLine(std::string_view bytes) override { toLine_.Append(bytes); }
  void ToRemote(std::string_view bytes) override { toRemote_.Append(bytes); }
  void StartCall(const std::string& address) override;
  void EndCall() override;
  void Log(std::string_view line) override { log_.Line(line); }

 private:
  enum class CallState { kNone, kConnecting, kUp };

  void TryNextAddress();
  void FinishConnect(TimePoint now);
  void DropCall(const std::string& reason);
  void ReadRemote();
  void WriteRemote();
  bool ReadLine(TimePoint now);
  bool WriteLine(TimePoint now);
  bool LineTrouble(const std::string& what, TimePoint now);
  void DeliverPending(TimePoint now);
  void WatchDtr(TimePoint now);
  int PollTimeout(TimePoint now) const;

  Line& line_;
  const util::Logger& log_;
  Modem modem_;
  std::map<std::string, std::vector<SocketAddress>> addresses_;

  ByteQueue toLine_;
  ByteQueue toRemote_;

  posix::UniqueFd socket_;
  CallState call_ = CallState::kNone;
  std::vector<SocketAddress> candidates_;
  size_t nextCandidate_ = 0;
  std::string lastError_;
  bool connectedPending_ = false;
  bool failedPending_ = false;

  TimePoint lineRestsUntil_{};  // after a line error, wait before the next try
  bool lineResting_ = false;
  bool lineTroubleLogged_ = false;

  bool watchDtr_ = false;
  bool dtrKnown_ = false;  // dtrWasUp_ holds a reading taken during this call
  bool dtrWasUp_ = false;
  TimePoint nextDtrCheck_{};
};

}  // namespace plovmodem
