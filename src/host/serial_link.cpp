#include "host/serial_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "util/host_port.h"

namespace host {

namespace {

constexpr size_t kReadChunk = 4096;
// The transmit holding register counts as empty while fewer bytes than
// this wait to be written to the descriptor.
constexpr size_t kOutputBacklog = 1024;
// How long a hung-up terminal is left alone before it is read again.
constexpr int kHangupRetryMs = 200;
constexpr int kConnectTimeoutMs = 5000;
// Characters the line may deliver at once (a burst the handler takes in one
// interrupt).
constexpr double kLineBurst = 64;

using Clock = std::chrono::steady_clock;

std::string Errno(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

posix::UniqueFd OpenTerminal(const std::string& path, std::string& error) {
  posix::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    error = Errno(path.c_str());
    return {};
  }
  if (!::isatty(fd.get())) {
    error = path + ": not a terminal";
    return {};
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    error = path + ": in use";
    return {};
  }
  termios tio{};
  if (::tcgetattr(fd.get(), &tio) != 0) {
    error = Errno(path.c_str());
    return {};
  }
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, B2400);
  ::cfsetospeed(&tio, B2400);
  if (::tcsetattr(fd.get(), TCSANOW, &tio) != 0) {
    error = Errno(path.c_str());
    return {};
  }
  return fd;
}

posix::UniqueFd ConnectTcp(const std::string& target, std::string& error) {
  const auto address = util::SplitHostPort(target);
  if (!address || address->port.empty()) {
    error = "tcp:" + target + ": expected tcp:HOST:PORT";
    return {};
  }
  const std::string& hostName = address->host;
  const std::string& port = address->port;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(hostName.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = "tcp:" + target + ": " + ::gai_strerror(rc);
    return {};
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, ::freeaddrinfo);
  error = "tcp:" + target + ": no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    posix::UniqueFd fd(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd.valid()) continue;
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        error = Errno(("tcp:" + target).c_str());
        continue;
      }
      pollfd p{fd.get(), POLLOUT, 0};
      int soError = 0;
      socklen_t len = sizeof soError;
      if (::poll(&p, 1, kConnectTimeoutMs) != 1 ||
          ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
        errno = soError != 0 ? soError : ETIMEDOUT;
        error = Errno(("tcp:" + target).c_str());
        continue;
      }
    }
    int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    error.clear();
    return fd;
  }
  return {};
}

}  // namespace

unsigned SpeedForDivisor(uint16_t divisor) {
  struct Speed {
    long bps;
    speed_t constant;
  };
  static constexpr std::array<Speed, 12> kSpeeds{{{300, B300},
                                                  {600, B600},
                                                  {1200, B1200},
                                                  {1800, B1800},
                                                  {2400, B2400},
                                                  {4800, B4800},
                                                  {9600, B9600},
                                                  {19200, B19200},
                                                  {38400, B38400},
                                                  {57600, B57600},
                                                  {115200, B115200},
                                                  {230400, B230400}}};
  long bps = 115200L / (divisor == 0 ? 1 : divisor);
  const Speed* best = &kSpeeds[0];
  for (const Speed& s : kSpeeds) {
    if (std::labs(s.bps - bps) < std::labs(best->bps - bps)) best = &s;
  }
  return best->constant;
}

std::unique_ptr<FdSerialLink> FdSerialLink::Open(const std::string& name, std::string& error) {
  bool terminal = name.rfind("tcp:", 0) != 0;
  posix::UniqueFd fd = terminal ? OpenTerminal(name, error) : ConnectTcp(name.substr(4), error);
  if (!fd.valid()) return nullptr;
  posix::UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake.valid()) {
    error = Errno("eventfd");
    return nullptr;
  }
  return std::unique_ptr<FdSerialLink>(new FdSerialLink(std::move(fd), std::move(wake), terminal));
}

FdSerialLink::FdSerialLink(posix::UniqueFd fd, posix::UniqueFd wake, bool terminal)
    : fd_(std::move(fd)), wake_(std::move(wake)), terminal_(terminal) {}

FdSerialLink::~FdSerialLink() {
  Stop();
}

void FdSerialLink::Start(pc::Uart8250& uart) {
  if (thread_.joinable()) return;
  uart_ = &uart;
  thread_ = std::thread([this] { Run(); });
}

void FdSerialLink::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  Signal();
  thread_.join();
}

void FdSerialLink::Signal() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void FdSerialLink::Transmit(uint8_t byte) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    out_.push_back(byte);
  }
  Signal();
}

void FdSerialLink::SetLine(uint16_t divisor, uint8_t lineControl) {
  // Only a finished divisor counts (DLAB clear again); the format is always
  // raw 8N1 on the host side.
  if (lineControl & 0x80) return;
  lineDivisor_ = divisor == 0 ? 1 : divisor;
  if (!terminal_ || divisor == divisor_) return;
  divisor_ = divisor;
  termios tio{};
  if (::tcgetattr(fd_.get(), &tio) != 0) return;
  speed_t speed = SpeedForDivisor(divisor);
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  ::tcsetattr(fd_.get(), TCSANOW, &tio);
}

void FdSerialLink::SetModemControl(uint8_t modemControl) {
  int dtr = modemControl & 1;
  if (!terminal_ || dtr == dtr_) return;
  dtr_ = dtr;
  int bits = TIOCM_DTR;
  // A pty has no modem-control lines (ENOTTY): DTR is then not carried.
  ::ioctl(fd_.get(), dtr ? TIOCMBIS : TIOCMBIC, &bits);
}

void FdSerialLink::Run() {
  std::vector<uint8_t> in;  // read from the line, not yet taken by the UART
  std::vector<uint8_t> pending;
  std::array<uint8_t, kReadChunk> chunk{};
  bool dead = false;           // a TCP peer went away: nothing more comes or goes
  bool hungUp = false;         // a terminal reported a hang-up; looked at again later
  double credit = kLineBurst;  // characters the line may deliver now
  Clock::time_point lastCredit = Clock::now();
  while (!stop_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending.insert(pending.end(), out_.begin(), out_.end());
      out_.clear();
    }
    if (dead) pending.clear();
    if (uart_->TransmitterBusy() && pending.size() < kOutputBacklog) {
      uart_->TransmitterEmpty();
      uart_->Service();
      continue;  // the handler may have sent the next byte already
    }
    size_t room = uart_->RxRoom();
    bool lineWatched = !dead && !hungUp;
    bool wantRead = lineWatched && in.empty() && room > 0;
    short events = static_cast<short>((wantRead ? POLLIN : 0) | (pending.empty() ? 0 : POLLOUT));
    // A line that is not watched is left out: a hung-up descriptor would
    // report POLLHUP on every call and keep the thread spinning.
    std::array<pollfd, 2> fds{
        {{wake_.get(), POLLIN, 0}, {lineWatched ? fd_.get() : -1, events, 0}}};
    double charsPerSecond = 11520.0 / lineDivisor_.load();
    int timeout = -1;
    if (!in.empty()) {
      // Wait for the line to have carried the next character (or for the
      // UART to have room again).
      timeout = static_cast<int>(std::ceil(std::max(1.0 - credit, 0.0) * 1000.0 / charsPerSecond));
      timeout = std::clamp(timeout, 1, 10);
    }
    if (hungUp) timeout = kHangupRetryMs;
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(wake_.get(), &count, sizeof count);
    }
    if (ready == 0 && hungUp) hungUp = false;
    short revents = fds[1].revents;
    if (revents & POLLIN) {
      ssize_t n = ::read(fd_.get(), chunk.data(), std::min(room, chunk.size()));
      if (n > 0) {
        in.insert(in.end(), chunk.begin(), chunk.begin() + n);
      } else if (n == 0 && !terminal_) {
        dead = true;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // A reset connection is as gone as a closed one.
        (terminal_ ? hungUp : dead) = true;
      }
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
      if (terminal_) {
        hungUp = true;
      } else {
        dead = true;
      }
    }
    Clock::time_point now = Clock::now();
    credit = std::min(kLineBurst, credit + std::chrono::duration<double>(now - lastCredit).count() *
                                               charsPerSecond);
    lastCredit = now;
    auto allowed = static_cast<size_t>(credit);
    if (!in.empty() && allowed > 0) {
      size_t taken = uart_->Receive(in.data(), std::min(in.size(), allowed));
      in.erase(in.begin(), in.begin() + static_cast<long>(taken));
      credit -= static_cast<double>(taken);
      uart_->Service();
    }
    if ((revents & POLLOUT) && !pending.empty() && !dead) {
      // A socket whose peer went away must give EPIPE, not end the program
      // with SIGPIPE.
      ssize_t n = terminal_ ? ::write(fd_.get(), pending.data(), pending.size())
                            : ::send(fd_.get(), pending.data(), pending.size(), MSG_NOSIGNAL);
      if (n > 0) {
        pending.erase(pending.begin(), pending.begin() + n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        pending.clear();  // the line is gone: what was sent is lost with it
      }
    }
    // A hung-up terminal takes nothing: what waits for it is dropped, as a
    // UART with nobody on the line would send it into the void.
    if (hungUp) pending.clear();
  }
}

}  // namespace host
