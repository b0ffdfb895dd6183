#pragma once
// One connection to the page: reads each request within fixed limits and a
// deadline, answers it through the page's routes, and waits a short while
// for the next. Everything is asynchronous: a slow client holds a socket and
// a few kilobytes, never a thread.

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace plovrecv {

class PageRoutes;
class PageConnection;

// The request line and header lines together, in bytes and in lines.
inline constexpr uint32_t kMaxRequestHeadBytes = 8 * 1024;
inline constexpr size_t kMaxRequestHeadLines = 64;
// A body, also when it comes in chunks: the login form is all that is posted.
inline constexpr uint64_t kMaxRequestBody = 4 * 1024;
// From a request's first byte (a connection's accept) to its last.
inline constexpr std::chrono::seconds kRequestDeadline{10};
// Between an answer and the next request's first byte.
inline constexpr std::chrono::seconds kKeepAliveIdle{5};
// The longest an event stream stays open (the browser then opens another),
// and the events that may wait for a client that does not read them.
inline constexpr std::chrono::minutes kStreamLifetime{10};
inline constexpr size_t kMaxQueuedEvents = 8;

// What a connection needs of the server that accepted it.
class PageHost {
 public:
  virtual PageRoutes& routes() = 0;
  // Whether an X-Real-IP from the proxy in front names the client.
  virtual bool behindProxy() const = 0;
  // The connection has ended; called once, on any thread.
  virtual void Closed(uint64_t id) = 0;
  // Takes a connection that streams events; false when no more may.
  virtual bool Subscribe(std::weak_ptr<PageConnection> stream) = 0;

 protected:
  ~PageHost() = default;
};

class PageConnection {
 public:
  virtual ~PageConnection() = default;
  virtual void Start() = 0;
  // Closes the connection, from any thread.
  virtual void Evict() = 0;
  // Sends an event on a stream, from any thread; a stream whose client
  // lets kMaxQueuedEvents wait is closed.
  virtual void Push(std::shared_ptr<const std::string> event) = 0;
  std::chrono::steady_clock::time_point LastActivity() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastActivity_.load()));
  }

 protected:
  void Touch() { lastActivity_.store(std::chrono::steady_clock::now().time_since_epoch().count()); }

 private:
  std::atomic<std::chrono::steady_clock::rep> lastActivity_{
      std::chrono::steady_clock::now().time_since_epoch().count()};
};

// A connection on socket (over TLS when tls is given) from address.
std::shared_ptr<PageConnection> MakePageConnection(boost::asio::ip::tcp::socket socket,
                                                   boost::asio::ssl::context* tls, uint64_t id,
                                                   std::string address, PageHost& host);

}  // namespace plovrecv
