/*
 * Runs a poll loop on one thread between a Line to the computer and a TCP connection to the remote
 * side, handing bytes and events to modem_. The constructor takes the addresses for each dial
 * string. StartCall tries them in turn with non-blocking connects, and the outcome reaches modem_
 * at the top of the next turn through the pending flags. toLine_ and toRemote_ hold bytes until
 * the descriptors take them, and reading pauses while they reach kHighWater. A signal on signalFd
 * ends the call and the loop, and line trouble that is not let pass ends the loop with 1.
 */
#include "emulator.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "options.h"

namespace plovmodem {

namespace {

// How long the line is left out of poll after trouble before it is tried again.
constexpr auto kLineRest = std::chrono::milliseconds(250);
// DTR is read at most this often.
constexpr auto kDtrInterval = std::chrono::milliseconds(200);
// What is read and thrown away from the remote side before closing, so that
// the close is an orderly one rather than a reset.
constexpr size_t kDrainOnClose = 64 * 1024;

std::string ErrnoText(int error) {
  return std::strerror(error);
}

}  // namespace

// With AI_NUMERICSERV the port must be a number. On any failure the result is empty and error says
// why.
std::vector<SocketAddress> Resolve(const std::string& address, std::string& error) {
  const auto split = ParseTcpAddress(address);
  if (!split) {
    error = address + ": not HOST:PORT";
    return {};
  }
  const std::string& host = split->host;
  const std::string& port = split->port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    error = address + ": " + ::gai_strerror(rc);
    return {};
  }
  std::vector<SocketAddress> result;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress s;
    std::memcpy(&s.storage, a->ai_addr, a->ai_addrlen);
    s.length = a->ai_addrlen;
    result.push_back(s);
  }
  ::freeaddrinfo(found);
  if (result.empty()) error = address + ": no address";
  return result;
}

Emulator::Emulator(Line& line, const util::Logger& log, PhoneBook book, unsigned connectSpeed,
                   std::map<std::string, std::vector<SocketAddress>> addresses)
    : line_(line),
      log_(log),
      modem_(*this, std::move(book), connectSpeed),
      addresses_(std::move(addresses)) {}

// Ends any call in progress first. A dial string with no addresses leaves candidates_ empty, so
// the modem hears "no address for" the string as the failure.
void Emulator::StartCall(const std::string& address) {
  EndCall();
  auto it = addresses_.find(address);
  candidates_ = it == addresses_.end() ? std::vector<SocketAddress>{} : it->second;
  nextCandidate_ = 0;
  lastError_ = "no address for " + address;
  TryNextAddress();
}

// An immediate connect gives kUp with connectedPending_, and EINPROGRESS gives kConnecting and a
// wait for POLLOUT. Any other error is kept in lastError_ and the next address is tried. When all
// addresses are used up, failedPending_ carries the last error.
void Emulator::TryNextAddress() {
  while (nextCandidate_ < candidates_.size()) {
    const SocketAddress& a = candidates_[nextCandidate_++];
    posix::UniqueFd s(::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.valid()) {
      lastError_ = ErrnoText(errno);
      continue;
    }
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
      socket_ = std::move(s);
      call_ = CallState::kUp;
      connectedPending_ = true;
      return;
    }
    if (errno == EINPROGRESS) {
      socket_ = std::move(s);
      call_ = CallState::kConnecting;
      return;
    }
    lastError_ = ErrnoText(errno);
  }
  socket_.reset();
  call_ = CallState::kNone;
  failedPending_ = true;
}

void Emulator::FinishConnect(TimePoint now) {
  int error = 0;
  socklen_t length = sizeof error;
  // SO_ERROR holds the outcome of the non-blocking connect; a failed one moves on to the next
  // address.
  if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) {
    lastError_ = ErrnoText(error);
    socket_.reset();
    TryNextAddress();
    return;
  }
  call_ = CallState::kUp;
  int one = 1;
  ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  modem_.CallConnected(now);
}

// Called at the top of each turn. PollTimeout returns 0 while either flag is set, so the report is
// not delayed.
void Emulator::DeliverPending(TimePoint now) {
  if (failedPending_) {
    failedPending_ = false;
    modem_.CallFailed(lastError_);
  }
  if (connectedPending_) {
    connectedPending_ = false;
    int one = 1;
    ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    modem_.CallConnected(now);
  }
}

void Emulator::EndCall() {
  // Cleared first, so a call that ends before its outcome is delivered is never reported.
  connectedPending_ = false;
  failedPending_ = false;
  if (call_ == CallState::kUp) {
    // Hand over what is still queued if the socket takes it at once, and
    // read away what the remote side sent, so that the close is orderly.
    while (!toRemote_.empty()) {
      const ssize_t n = ::send(socket_.get(), toRemote_.Front().data(), toRemote_.Front().size(),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      // Stops at the first send that would block, fails or takes nothing; what is left is dropped
      // and counted in the log.
      if (n <= 0) break;
      toRemote_.Consume(static_cast<size_t>(n));
    }
    if (!toRemote_.empty()) {
      log_.Line(std::to_string(toRemote_.size()) +
                " bytes for the remote side dropped with the call");
    }
    char sink[4096];
    size_t drained = 0;
    // Reads at most 64 KiB without waiting, so the remote side cannot hold up the close.
    while (drained < kDrainOnClose) {
      const ssize_t n = ::recv(socket_.get(), sink, sizeof sink, MSG_DONTWAIT);
      if (n <= 0) break;
      drained += static_cast<size_t>(n);
    }
    log_.Line("connection closed");
  }
  toRemote_.Clear();
  socket_.reset();
  call_ = CallState::kNone;
}

// Unlike EndCall, there is no flush and no drain, and the modem is told why the call ended.
void Emulator::DropCall(const std::string& reason) {
  socket_.reset();
  call_ = CallState::kNone;
  toRemote_.Clear();
  modem_.CallDropped(reason);
}

void Emulator::ReadRemote() {
  char buffer[4096];
  const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
  if (n > 0) {
    modem_.FromRemote(std::string_view(buffer, static_cast<size_t>(n)));
  } else if (n == 0) {
    DropCall("the remote side closed the connection");
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    DropCall(ErrnoText(errno));
  }
}

void Emulator::WriteRemote() {
  const std::string_view front = toRemote_.Front();
  // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error rather than a SIGPIPE. A short
  // send leaves the rest at the front of toRemote_.
  const ssize_t n = ::send(socket_.get(), front.data(), front.size(), MSG_NOSIGNAL);
  if (n > 0) {
    toRemote_.Consume(static_cast<size_t>(n));
  } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    DropCall(ErrnoText(errno));
  }
}

// Returns false, ending Run with 1, when line_.ErrorsPass() is false. Otherwise the line rests for
// kLineRest, and only the first trouble of a run is logged, until data arrives again.
bool Emulator::LineTrouble(const std::string& what, TimePoint now) {
  if (!line_.ErrorsPass()) {
    log_.Line(line_.Describe() + ": " + what + "; stopping");
    return false;
  }
  if (!lineTroubleLogged_) {
    log_.Line(line_.Describe() + ": " + what + "; waiting for the line");
    lineTroubleLogged_ = true;
  }
  lineResting_ = true;
  lineRestsUntil_ = now + kLineRest;
  return true;
}

bool Emulator::ReadLine(TimePoint now) {
  char buffer[kReadChunk];
  const ssize_t n = ::read(line_.fd(), buffer, sizeof buffer);
  if (n > 0) {
    lineTroubleLogged_ = false;
    modem_.FromLine(std::string_view(buffer, static_cast<size_t>(n)), now);
    return true;
  }
  // End of file counts as trouble, not as a quiet close.
  if (n == 0) return LineTrouble("end of file", now);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
  return LineTrouble("read: " + ErrnoText(errno), now);
}

bool Emulator::WriteLine(TimePoint now) {
  const std::string_view front = toLine_.Front();
  const ssize_t n = ::write(line_.fd(), front.data(), front.size());
  if (n > 0) {
    toLine_.Consume(static_cast<size_t>(n));
    return true;
  }
  // A write of zero bytes falls through to trouble as well.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  return LineTrouble("write: " + ErrnoText(errno), now);
}

void Emulator::WatchDtr(TimePoint now) {
  if (!watchDtr_) return;
  // Outside a call and dialling, the last reading is forgotten, so a call never compares against
  // an old one.
  if (!modem_.InCall() && modem_.state() != Modem::State::kDialling) {
    dtrKnown_ = false;  // a call starts from a fresh reading
    return;
  }
  if (dtrKnown_ && now < nextDtrCheck_) return;
  nextDtrCheck_ = now + kDtrInterval;
  const auto up = line_.DtrPresent();
  if (!up) {
    watchDtr_ = false;
    log_.Line(line_.Describe() + ": modem-control lines no longer readable; DTR not watched");
    return;
  }
  // Only a change from up to down counts; the first reading of a call only sets dtrWasUp_.
  if (dtrKnown_ && dtrWasUp_ && !*up) modem_.DtrDropped();
  dtrWasUp_ = *up;
  dtrKnown_ = true;
}

int Emulator::PollTimeout(TimePoint now) const {
  if (connectedPending_ || failedPending_) return 0;
  std::optional<TimePoint> next = modem_.NextDeadline();
  auto consider = [&next](TimePoint t) {
    if (!next || t < *next) next = t;
  };
  if (lineResting_) consider(lineRestsUntil_);
  if (watchDtr_ && dtrKnown_) consider(nextDtrCheck_);
  // -1 means there is nothing to wait for but the descriptors.
  if (!next) return -1;
  if (*next <= now) return 0;
  // Rounded up so that poll does not wake just short of the deadline and spin, so 1.2 ms gives 2.
  // The wait is capped at one minute.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
  return static_cast<int>(std::min<decltype(wait)>(wait, 60'000));
}

int Emulator::Run(int signalFd) {
  // The result at start decides whether DTR is watched at all.
  if (line_.DtrPresent()) {
    watchDtr_ = true;
    log_.Line(line_.Describe() + ": a drop of the computer's DTR hangs up");
  } else {
    log_.Line(line_.Describe() +
              ": the computer's DTR is not visible here; hang up by +++ and ATH");
  }
  for (;;) {
    TimePoint now = Clock::now();
    DeliverPending(now);
    modem_.Tick(now);
    WatchDtr(now);
    if (lineResting_ && now >= lineRestsUntil_) lineResting_ = false;

    short lineEvents = 0;
    // The computer is not read while either queue is at or above kHighWater, and this is what
    // keeps both queues bounded.
    if (toLine_.size() < kHighWater && toRemote_.size() < kHighWater) lineEvents |= POLLIN;
    if (!toLine_.empty()) lineEvents |= POLLOUT;
    short socketEvents = 0;
    if (call_ == CallState::kConnecting) {
      socketEvents = POLLOUT;
    } else if (call_ == CallState::kUp) {
      const Modem::State state = modem_.state();
      if (state == Modem::State::kOnline && toLine_.size() < kHighWater) socketEvents |= POLLIN;
      // While the computer talks to the modem, remote data waits in the
      // socket; only a hang-up of the remote side is of interest.
      if (state == Modem::State::kOnlineCommand) socketEvents |= POLLRDHUP;
      if (!toRemote_.empty()) socketEvents |= POLLOUT;
    }
    // poll ignores a negative descriptor, which keeps a resting line and a missing socket out of
    // the wait.
    pollfd fds[4] = {
        {signalFd, POLLIN, 0},
        {lineResting_ ? -1 : line_.fd(), lineEvents, 0},
        {call_ == CallState::kNone ? -1 : socket_.get(), socketEvents, 0},
        {line_.noticeFd(), POLLIN, 0},
    };
    if (::poll(fds, 4, PollTimeout(now)) < 0) {
      if (errno == EINTR) continue;
      log_.Line("poll: " + ErrnoText(errno));
      return 1;
    }
    now = Clock::now();

    if (fds[0].revents != 0) {
      signalfd_siginfo info{};
      if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        log_.Line(std::string("signal ") + ::strsignal(static_cast<int>(info.ssi_signo)) +
                  ": closing");
      }
      // A signal ends any call with the orderly close before the loop returns 0.
      EndCall();
      return 0;
    }

    // Opens and closes first: bytes from a computer that has just opened the
    // line must not be taken for the one that closed it.
    if (fds[3].revents != 0) {
      const Line::Notices notices = line_.ReadNotices();
      if (notices.opened) log_.Line("the computer opened the line");
      if (notices.allClosed) {
        // As a modem whose DTR drops: the call ends, and answers nobody
        // read are not left for the next user.
        log_.Line("the computer closed the line");
        modem_.LineClosed();
        toLine_.Clear();
        line_.DiscardUnread();
      }
      if (notices.reopened) log_.Line("the computer opened the line");
    }

    const short socketReady = fds[2].revents;
    if (socketReady != 0 && call_ == CallState::kConnecting) {
      // An error or hang-up during the connect also goes through FinishConnect, which reads
      // SO_ERROR.
      if ((socketReady & (POLLOUT | POLLERR | POLLHUP)) != 0) FinishConnect(now);
    } else if (socketReady != 0 && call_ == CallState::kUp) {
      if ((socketReady & POLLIN) != 0) ReadRemote();
      // Checked again because ReadRemote may have dropped the call.
      if (call_ == CallState::kUp && (socketReady & POLLOUT) != 0) WriteRemote();
      // With POLLIN set, the error or close is left for recv in ReadRemote to report.
      if (call_ == CallState::kUp && (socketReady & POLLIN) == 0) {
        if ((socketReady & (POLLERR | POLLHUP)) != 0) {
          int error = 0;
          socklen_t length = sizeof error;
          ::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length);
          DropCall(error != 0 ? ErrnoText(error) : "the connection went down");
        } else if ((socketReady & POLLRDHUP) != 0) {
          DropCall("the remote side closed the connection");
        }
      }
    }

    const short lineReady = fds[1].revents;
    if ((lineReady & POLLIN) != 0 && !ReadLine(now)) return 1;
    if ((lineReady & POLLOUT) != 0 && !toLine_.empty() && !WriteLine(now)) return 1;
    // A hang-up or error with nothing to read counts as trouble, which may end the run.
    if ((lineReady & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (lineReady & POLLIN) == 0 &&
        !LineTrouble("hung up", now)) {
      return 1;
    }
  }
}

}  // namespace plovmodem
