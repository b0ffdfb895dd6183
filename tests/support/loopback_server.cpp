/*
 * Serves exactly one TCP connection on a background thread. The constructor opens the listener and
 * a stop pipe and starts Serve; the destructor writes to the pipe and joins. Serve keeps the bytes
 * it receives and whether the peer closed under the mutex and notifies changed_, so WaitForClose
 * and WaitForReceived, run from the test thread, return once their condition holds or their limit
 * passes.
 */
#include "support/loopback_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback.h"

namespace testing_pc {

LoopbackServer::LoopbackServer(Mode mode, std::string payload)
    : mode_(mode), payload_(std::move(payload)) {
  // If binding fails, listen_ stays -1, started() is false and Serve returns at once.
  listen_ = ListenOnLoopback(4, &port_);
  [[maybe_unused]] int rc = ::pipe2(stop_, O_CLOEXEC);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  [[maybe_unused]] ssize_t n = ::write(stop_[1], "x", 1);
  thread_.join();
  if (listen_ >= 0) ::close(listen_);
  ::close(stop_[0]);
  ::close(stop_[1]);
}

bool LoopbackServer::WaitForClose(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return peerClosed_; });
}

bool LoopbackServer::WaitForReceived(size_t bytes, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return received_.size() >= bytes; });
}

std::string LoopbackServer::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void LoopbackServer::Serve() {
  if (listen_ < 0) return;
  pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  // Only one connection is ever accepted; a stop request before any call ends the thread.
  if (::poll(fds, 2, -1) <= 0 || fds[1].revents != 0) return;
  const int conn = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (conn < 0) return;
  if (mode_ == Mode::kHangUp || mode_ == Mode::kReset) {
    if (mode_ == Mode::kReset) {
      // Lingering on with a zero time makes close send a reset instead of an orderly end.
      const linger abort{1, 0};
      ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(conn);
    return;
  }
  std::string out = payload_;
  for (;;) {
    // POLLOUT is asked for only while payload or echo remains to be sent, otherwise poll would
    // return at once on every pass.
    pollfd c[2] = {{conn, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0},
                   {stop_[0], POLLIN, 0}};
    if (::poll(c, 2, -1) <= 0 || c[1].revents != 0) break;
    if ((c[0].revents & POLLOUT) != 0) {
      const ssize_t n = ::send(conn, out.data(), out.size(), MSG_NOSIGNAL);
      // The socket is non-blocking, so send may take part of out; the rest waits for the next
      // POLLOUT.
      if (n > 0) out.erase(0, static_cast<size_t>(n));
    }
    if ((c[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
      // A return of 0 (orderly end) or an error both count as the caller having closed.
      if (n <= 0) {
        std::lock_guard lock(mutex_);
        peerClosed_ = true;
        changed_.notify_all();
        break;
      }
      std::lock_guard lock(mutex_);
      received_.append(buffer, static_cast<size_t>(n));
      if (mode_ == Mode::kEcho) out.append(buffer, static_cast<size_t>(n));
      changed_.notify_all();
    }
  }
  ::close(conn);
}

}  // namespace testing_pc
