/*
 * Relays bytes between TCP clients on a loopback port and a unix socket, and one background thread
 * does all the moving. The constructor opens the listener and a wake pipe, then starts Run. Hold,
 * HoldAnswersAfter and Cut only set flags under the mutex and write a byte to the pipe, so that
 * the blocked poll wakes and rereads them. Run alone touches the connection pairs: on each pass it
 * copies the flags, rebuilds its poll set and moves whatever is readable. The destructor sets
 * stopping, wakes the thread and joins it before it closes any descriptor.
 */
#include "support/held_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string_view>

#include "support/loopback.h"

namespace testing_pc {

namespace {

int ConnectUnix(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The copy stops one byte short of the array, and the zeroed sockaddr supplies the terminating
  // zero, so a longer path is cut rather than overrun.
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Moves what from has to to; false at the end of either. seen: whether the
// bytes hold marker (when not empty).
bool Pass(int from, int to, const std::string& marker = {}, bool* seen = nullptr) {
  std::array<char, 16384> buffer{};
  ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
  if (n <= 0) return false;
  // The marker is looked for in this one read only, so text split across two reads is not seen;
  // once set, the flag is never cleared here.
  if (seen != nullptr && !marker.empty() &&
      std::string_view(buffer.data(), static_cast<size_t>(n)).find(marker) !=
          std::string_view::npos) {
    *seen = true;
  }
  // send may take fewer bytes than asked, so this loops until all n are out; MSG_NOSIGNAL makes a
  // gone peer an error return instead of SIGPIPE.
  for (ssize_t sent = 0; sent < n;) {
    ssize_t w = ::send(to, buffer.data() + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
    if (w <= 0) return false;
    sent += w;
  }
  return true;
}

}  // namespace

HeldRelay::HeldRelay(std::string unixPath) : unixPath_(std::move(unixPath)) {
  int port = 0;
  listener_ = ListenOnLoopback(16, &port);
  // On either failure port_ stays 0, started() reports false and no thread runs; the destructor's
  // joinable check covers that case.
  if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) return;
  port_ = static_cast<uint16_t>(port);
  thread_ = std::thread([this] { Run(); });
}

HeldRelay::~HeldRelay() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  Wake();
  if (thread_.joinable()) thread_.join();
  for (const Pair& p : pairs_) {
    ::close(p.client);
    ::close(p.server);
  }
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void HeldRelay::Wake() {
  char one = 1;
  if (::write(wake_[1], &one, 1) != 1) {
    // A full pipe already wakes the relay.
  }
}

void HeldRelay::Hold(bool held) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = held;
  }
  Wake();
}

void HeldRelay::HoldAnswersAfter(std::string text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    holdAfter_ = std::move(text);
  }
  Wake();
}

void HeldRelay::Cut() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cut_ = true;
  }
  Wake();
}

void HeldRelay::Run() {
  for (;;) {
    bool held;
    std::string marker;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      held = held_;
      marker = holdAfter_;
      // Cut is carried out here on the relay thread because pairs_ belongs to that thread alone.
      if (cut_) {
        for (const Pair& p : pairs_) {
          ::close(p.client);
          ::close(p.server);
        }
        pairs_.clear();
        cut_ = false;
      }
    }
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
    // While held, only the wake pipe is polled, so data and ends of connections stay queued in the
    // kernel and new calls wait in the listen backlog.
    if (!held) {
      fds.push_back({listener_, POLLIN, 0});
      for (const Pair& p : pairs_) {
        fds.push_back({p.client, POLLIN, 0});
        // Held answers wait in the kernel, unread.
        fds.push_back({p.answersHeld ? -1 : p.server, POLLIN, 0});
      }
    }
    // A failed poll, for example one interrupted by a signal, just starts the pass again with
    // fresh flags.
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) {
      char drain[64];
      if (::read(wake_[0], drain, sizeof drain) < 0) continue;
    }
    if (held) continue;
    // Connections first, by their place in fds; new ones after.
    std::vector<Pair> kept;
    for (size_t i = 0; i < pairs_.size(); ++i) {
      Pair& p = pairs_[i];
      bool open = true;
      // fds[0] is the wake pipe, fds[1] the listener, then two entries per pair in pairs_ order:
      // client at 2+2i, server at 3+2i (pair 1 uses 4 and 5). The pairs are walked before any new
      // accept so the indexes still match.
      if (fds[2 + 2 * i].revents != 0) open = Pass(p.client, p.server, marker, &p.answersHeld);
      // A -1 entry is ignored by poll and gets revents 0, so held answers are never read here.
      if (open && fds[3 + 2 * i].revents != 0) open = Pass(p.server, p.client);
      if (open) {
        kept.push_back(p);
      } else {
        ::close(p.client);
        ::close(p.server);
      }
    }
    pairs_ = std::move(kept);
    if (fds[1].revents != 0) {
      // At most one new connection is taken per pass; any others wait in the backlog for the next
      // poll.
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      int server = ConnectUnix(unixPath_);
      if (server < 0) {
        ::close(client);
        continue;
      }
      pairs_.push_back({client, server});
    }
  }
}

}  // namespace testing_pc
