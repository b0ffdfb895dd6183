/*
 * Serves one HTTP connection, plain or over TLS, as a chain of asynchronous handlers that all run
 * on the stream's executor, which is the strand the socket was accepted on. Start leads to Begin,
 * which does the TLS handshake if there is one, then reads a head, may send 100 Continue, reads
 * the body, and hands the request to the page routes. Send writes the answer and then waits for
 * the next request, lingers, or closes. Each handler holds a shared_ptr to the connection and
 * checks closed_, because Close may already have run. A streaming answer turns the connection into
 * an event queue fed by Push, and one timer bounds whatever step is pending.
 */
#include "plovrecv/web/http_connection.h"

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <deque>
#include <iterator>
#include <optional>
#include <type_traits>

#include "plovrecv/web/page_routes.h"

namespace plovrecv {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using TlsStream = asio::ssl::stream<tcp::socket>;

// Room for the largest head and the chunk lines around a body.
constexpr size_t kBufferLimit = kMaxRequestHeadBytes + kMaxRequestBody + 4096;
// After a refused request: what is still read (and dropped) so that the
// client sees the answer rather than a reset, and for how long.
constexpr size_t kLingerBytes = 64 * 1024;
constexpr std::chrono::seconds kLingerTime{2};

// Stream is either a plain tcp::socket or TlsStream; the if constexpr in Begin picks the handshake
// at compile time.
template <class Stream>
class Connection : public PageConnection, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  // The stream is built from the forwarded arguments: the socket alone, or the socket and the TLS
  // context. timer_ takes the stream's executor, so its handlers run on the same strand as the
  // reads and writes.
  template <class... StreamArgs>
  Connection(uint64_t id, std::string address, PageHost& host, StreamArgs&&... args)
      : stream_(std::forward<StreamArgs>(args)...),
        timer_(stream_.get_executor()),
        buffer_(kBufferLimit),
        id_(id),
        address_(std::move(address)),
        host_(host) {}
  // Close returns at once when closed_ is already set, so host_.Closed is reported only if no
  // handler closed the connection first.
  ~Connection() override { Close(); }

  // Begins on the connection's own strand, whatever thread accepted it.
  void Start() override {
    // Dispatch runs Begin inline when the caller is already on the strand, and queues it
    // otherwise.
    asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
  }

  void Evict() override {
    // Posted, not called, so Close runs on the strand even when Admit evicts from an accepting
    // thread.
    asio::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Close(); });
  }

  void Push(std::shared_ptr<const std::string> event) override {
    asio::post(stream_.get_executor(), [self = this->shared_from_this(), event] {
      if (self->closed_) return;
      // A client that leaves kMaxQueuedEvents unread events loses its stream instead of growing
      // the queue.
      if (self->events_.size() >= kMaxQueuedEvents) return self->Close();
      self->events_.push_back(event);
      // A running write chain picks up the new event when its write completes, so a second chain
      // is started only when none is running.
      if (!self->writing_) self->WriteEvents();
    });
  }

 private:
  void Begin() {
    error_code ignored;
    // Turns off Nagle's delay so that small answers and events leave at once; a failure here is
    // ignored.
    Lowest().set_option(tcp::no_delay(true), ignored);
    // This deadline covers the TLS handshake and the first request's head.
    Arm(kRequestDeadline);
    if constexpr (std::is_same_v<Stream, TlsStream>) {
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](const error_code& ec) {
                                if (ec) return self->Close();
                                self->ReadHead();
                              });
    } else {
      ReadHead();
    }
  }

  tcp::socket& Lowest() { return beast::get_lowest_layer(stream_); }

  // Closes the connection when the time is up, whatever it waits for.
  void Arm(std::chrono::steady_clock::duration after) {
    timer_.expires_after(after);
    timer_.async_wait([self = this->shared_from_this()](const error_code& ec) {
      if (!ec) self->Close();
    });
  }

  // Waits for the next request's first byte; its deadline starts then.
  void WaitForNext() {
    Touch();
    // Bytes left in buffer_ after the last request are the start of a pipelined request, so the
    // idle wait is skipped.
    if (buffer_.size() > 0) {
      Arm(kRequestDeadline);
      return ReadHead();
    }
    Arm(kKeepAliveIdle);
    stream_.async_read_some(buffer_.prepare(512),
                            [self = this->shared_from_this()](const error_code& ec, size_t n) {
                              if (ec || self->closed_) return self->Close();
                              self->buffer_.commit(n);
                              // Re-arming replaces the idle deadline: the request deadline is
                              // counted from the first byte.
                              self->Arm(kRequestDeadline);
                              self->ReadHead();
                            });
  }

  void ReadHead() {
    // A Beast parser serves only one message, so each request gets a fresh one with the limits set
    // before any read.
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeadBytes);
    parser_->body_limit(kMaxRequestBody);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](const error_code& ec, size_t) {
                              if (self->closed_) return;
                              if (ec) return self->ReadFailed(ec);
                              self->Touch();
                              const auto& head = self->parser_->get();
                              // Counts the fields plus the request line: with 64 fields, 64 + 1 =
                              // 65 > 64 is refused, so at most 63 fields pass.
                              if (static_cast<size_t>(std::distance(head.begin(), head.end())) + 1 >
                                  kMaxRequestHeadLines) {
                                return self->Refuse(431, "too many header lines");
                              }
                              // The interim answer is sent only while the body is still to come.
                              // If the body is already buffered, the request goes straight on.
                              if (beast::iequals(head[http::field::expect], "100-continue") &&
                                  !self->parser_->is_done()) {
                                static constexpr std::string_view kContinue =
                                    "HTTP/1.1 100 Continue\r\n\r\n";
                                return asio::async_write(
                                    self->stream_, asio::buffer(kContinue.data(), kContinue.size()),
                                    [self](const error_code& writeError, size_t) {
                                      if (writeError || self->closed_) return self->Close();
                                      self->ReadBody();
                                    });
                              }
                              self->ReadBody();
                            });
  }

  void ReadBody() {
    // True when there is no body, or when the whole body came in with the head.
    if (parser_->is_done()) return Answer();
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](const error_code& ec, size_t) {
                       if (self->closed_) return;
                       if (ec) return self->ReadFailed(ec);
                       self->Answer();
                     });
  }

  void ReadFailed(const error_code& ec) {
    // Overflowing buffer_ before the head is complete means the head is too large; after it, the
    // body is.
    bool head = parser_ && parser_->is_header_done();
    if (ec == http::error::header_limit || (ec == http::error::buffer_overflow && !head)) {
      return Refuse(431, "the request's header is too large");
    }
    if (ec == http::error::body_limit || ec == http::error::buffer_overflow) {
      return Refuse(413, "the request's body is too large");
    }
    // Any other error from Beast's HTTP category is malformed input. End of stream and a partial
    // message fall through to a silent close.
    if (ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
      return Refuse(400, "the request is not HTTP");
    }
    Close();  // hung up, reset, or out of time
  }

  void Answer() {
    auto& message = parser_->get();
    PageRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    // Kept apart from host, so that a missing Host header can be told from an empty one.
    request.hasHost = message.find(http::field::host) != message.end();
    request.host = std::string(message[http::field::host]);
    request.authorization = std::string(message[http::field::authorization]);
    request.cookie = std::string(message[http::field::cookie]);
    request.body = std::move(message.body());
    request.client = address_;
    // X-Real-IP replaces the peer address only when the server is configured behind a proxy.
    // Otherwise any client could set it.
    if (host_.behindProxy()) {
      auto realIp = message.find("X-Real-IP");
      if (realIp != message.end() && !realIp->value().empty()) {
        request.client = std::string(realIp->value());
      }
    }
    bool head = message.method() == http::verb::head;
    bool keepAlive = message.keep_alive();
    unsigned version = message.version();
    PageResponse answer = host_.routes().Handle(request);
    // HEAD never starts a stream; it gets a plain head through Send with head set.
    if (answer.stream && !head) return StartStream(answer);
    Send(answer, version, keepAlive, head, false);
  }

  // Sends the stream's head and then its events as they come, until the
  // client goes, the stream's time is over, or the client stops reading.
  void StartStream(const PageResponse& answer) {
    // When the host takes no more streams, the answer is a 503 with the route's headers, on a
    // connection that then closes.
    if (!host_.Subscribe(this->weak_from_this())) {
      PageResponse full;
      full.status = 503;
      full.contentType = "application/json";
      full.body = "{\"error\":\"no more live updates just now\"}";
      full.headers = answer.headers;
      return Send(full, 11, false, false, false);
    }
    // The head is written by hand because a stream has no Content-Length. "retry: 2000" is the
    // event-stream field giving the browser's reconnect delay in milliseconds.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType + "\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\nretry: 2000\n\n";
    streamEnd_ = std::chrono::steady_clock::now() + kStreamLifetime;
    // Queued like any event, so the head always goes out before anything Push adds.
    events_.push_back(std::make_shared<const std::string>(std::move(head)));
    WriteEvents();
    // Whatever the client sends now, or its hanging up, ends the stream.
    stream_.async_read_some(
        buffer_.prepare(512),
        [self = this->shared_from_this()](const error_code&, size_t) { self->Close(); });
  }

  // With nothing queued, the timer is set to the end of the stream's lifetime. With an event
  // queued, each write gets kRequestDeadline, so a client that stops reading is closed.
  void WriteEvents() {
    if (events_.empty() || std::chrono::steady_clock::now() >= streamEnd_) {
      writing_ = false;
      // Queued events are dropped once the lifetime is over.
      if (std::chrono::steady_clock::now() >= streamEnd_) return Close();
      timer_.expires_at(streamEnd_);
      timer_.async_wait([self = this->shared_from_this()](const error_code& ec) {
        if (!ec) self->Close();
      });
      return;
    }
    writing_ = true;
    Arm(kRequestDeadline);
    const std::string& event = *events_.front();
    asio::async_write(stream_, asio::buffer(event.data(), event.size()),
                      [self = this->shared_from_this()](const error_code& ec, size_t) {
                        if (self->closed_) return;
                        if (ec) return self->Close();
                        // The event is popped only after its write completes, so the buffer handed
                        // to async_write stays alive.
                        self->events_.pop_front();
                        self->WriteEvents();
                      });
  }

  // Answers a request that is not read to its end, and closes.
  void Refuse(int status, const char* why) {
    host_.routes().log().Line("http: " + std::to_string(status) + " to " + address_ + ": " + why);
    PageResponse answer;
    answer.status = status;
    answer.contentType = "application/json";
    answer.body = std::string("{\"error\":\"") + why + "\"}";
    // HTTP/1.1, no keep-alive, and linger, because the rest of the request is never parsed.
    Send(answer, 11, false, false, true);
  }

  void Send(const PageResponse& answer, unsigned version, bool keepAlive, bool head, bool linger) {
    // The response is a member so it outlives the async_write; it is reset so that no header from
    // an earlier answer remains.
    response_ = {};
    response_.version(version);
    response_.result(static_cast<unsigned>(answer.status));
    if (!answer.contentType.empty()) response_.set(http::field::content_type, answer.contentType);
    for (const auto& [name, value] : answer.headers) response_.insert(name, value);
    response_.keep_alive(keepAlive);
    // For HEAD the length is still that of the full body, while the body itself is left empty.
    response_.content_length(answer.body.size());
    if (!head) response_.body() = answer.body;
    Arm(kRequestDeadline);
    http::async_write(
        stream_, response_,
        [self = this->shared_from_this(), keepAlive, linger](const error_code& ec, size_t) {
          if (self->closed_) return;
          if (ec) return self->Close();
          // Lingering comes before the keep-alive check: a refused request always ends the
          // connection.
          if (linger) return self->Linger();
          if (!keepAlive) return self->Close();
          self->WaitForNext();
        });
  }

  // Ends sending and reads what the client still sends, up to a bound, so
  // that the answer is not lost to a reset when the socket closes.
  void Linger() {
    error_code ignored;
    // Sends the end of the answer to the peer while the socket can still read.
    Lowest().shutdown(tcp::socket::shutdown_send, ignored);
    // Only the first call allocates the scratch space and arms the timer, so kLingerTime bounds
    // the whole drain, not each read.
    if (!scratch_) {
      scratch_ = std::make_unique<std::array<char, 4096>>();
      Arm(kLingerTime);
    }
    // Reads the raw socket and drops the bytes; for TLS they are never decrypted.
    Lowest().async_read_some(asio::buffer(*scratch_),
                             [self = this->shared_from_this()](const error_code& ec, size_t n) {
                               self->lingered_ += n;
                               // Closes on any error, on the peer's end of stream, or after more
                               // than 65536 bytes.
                               if (ec || self->closed_ || self->lingered_ > kLingerBytes)
                                 return self->Close();
                               self->Linger();
                             });
  }

  // Idempotent. Cancelling the timer and closing the socket make pending waits, reads and writes
  // complete with errors, and their handlers then find closed_ set.
  void Close() {
    if (closed_) return;
    closed_ = true;
    error_code ignored;
    timer_.cancel();
    Lowest().close(ignored);
    host_.Closed(id_);
  }

  // Must be declared before timer_, which is initialised from its executor.
  Stream stream_;
  asio::steady_timer timer_;
  // Persists across requests so pipelined bytes are not lost.
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  std::unique_ptr<std::array<char, 4096>> scratch_;
  std::deque<std::shared_ptr<const std::string>> events_;
  // True while a chain of event writes is in progress.
  bool writing_ = false;
  std::chrono::steady_clock::time_point streamEnd_;
  size_t lingered_ = 0;
  uint64_t id_;
  std::string address_;
  PageHost& host_;
  bool closed_ = false;
};

}  // namespace

// A TLS connection wraps the same socket in an ssl::stream that uses the given context.
std::shared_ptr<PageConnection> MakePageConnection(tcp::socket socket, asio::ssl::context* tls,
                                                   uint64_t id, std::string address,
                                                   PageHost& host) {
  if (tls != nullptr) {
    return std::make_shared<Connection<TlsStream>>(id, std::move(address), host, std::move(socket),
                                                   *tls);
  }
  return std::make_shared<Connection<tcp::socket>>(id, std::move(address), host, std::move(socket));
}

}  // namespace plovrecv
