#include "plovrecv/protocol/connection.h"

#include "codec/block_codec.h"
#include "plovrecv/log.h"
#include "plovrecv/protocol/receiver_metrics.h"
#include "plovrecv/protocol/server.h"
#include "util/utc_time.h"

namespace plovrecv {

std::string Printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

Connection::Connection(asio::ip::tcp::socket socket, uint64_t number, Server& server)
    : socket_(std::move(socket)),
      number_(number),
      server_(server),
      idle_(server.io()),
      deadline_(server.io()),
      login_(server.io()),
      storeWait_(server.io()),
      lastActivity_(std::chrono::steady_clock::now()),
      session_(server.options().limits) {
  boost::system::error_code ec;
  auto remote = socket_.remote_endpoint(ec);
  peer_ = ec ? std::string("unknown")
             : remote.address().to_string() + ":" + std::to_string(remote.port());
}

void Connection::Start() {
  Log("#%llu call from %s", static_cast<unsigned long long>(number_), peer_.c_str());
  Metrics().Call();
  boost::system::error_code ignored;
  socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  ArmDeadline(std::chrono::seconds(server_.options().sessionSeconds));
  ArmIdle();
  ArmLogin();
  Read();
}

void Connection::Shutdown(bool force) {
  stopping_ = true;
  if (session_.storing()) return;  // closed once its answer is sent
  if (force || !session_.loggedIn() || session_.complete()) Close("receiver stopping");
}

void Connection::CloseForRoom() {
  Close("longest idle: closed to make room for a new call");
}

void Connection::ArmLogin() {
  login_.expires_after(std::chrono::seconds(server_.options().loginSeconds));
  login_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->session_.loggedIn()) return;
    self->Close("no login in time");
  });
}

void Connection::ArmDeadline(std::chrono::steady_clock::duration after) {
  deadline_.expires_after(after);
  deadline_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec) return;
    if (self->session_.storing()) {
      self->ArmDeadline(std::chrono::seconds(1));  // let the caller have its answer
      return;
    }
    self->Close("call lasted too long");
  });
}

void Connection::ArmIdle() {
  idle_.expires_after(std::chrono::seconds(server_.options().idleSeconds));
  idle_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec) return;  // re-armed or closed
    if (self->session_.storing()) {
      self->ArmIdle();  // the silence is ours, not the caller's
      return;
    }
    self->Close("idle time-out");
  });
}

void Connection::Read() {
  if (closed_) return;
  socket_.async_read_some(asio::buffer(buffer_),
                          [self = shared_from_this()](boost::system::error_code ec, size_t n) {
                            if (self->closed_) return;
                            if (ec) {
                              self->Close(ec == asio::error::eof ? "caller hung up" : ec.message());
                              return;
                            }
                            self->lastActivity_ = std::chrono::steady_clock::now();
                            self->begin_ = 0;
                            self->end_ = n;
                            self->ArmIdle();
                            self->Process();
                          });
}

void Connection::Process() {
  if (closed_) return;
  size_t used = 0;
  auto step =
      session_.Consume(std::span<const uint8_t>(buffer_.data() + begin_, end_ - begin_), used);
  begin_ += used;
  switch (step) {
    case ReceiveSession::Step::kNeedMore:
      Read();
      return;
    case ReceiveSession::Step::kReply:
      if (session_.reply() == std::string_view(plov::kLoginOk) && session_.file().blocks == 0 &&
          session_.acks() == 0) {
        const auto& login = session_.file().login;
        Log("#%llu login %s protocol %d block size %d version %s",
            static_cast<unsigned long long>(number_), Printable(login.customerCode).c_str(),
            login.protocolType, login.blockSize, Printable(login.version).c_str());
      } else if (session_.reply().size() == 1 && session_.reply()[0] == char(plov::kNak)) {
        Log("#%llu NAK: %s", static_cast<unsigned long long>(number_),
            std::string(session_.reason()).c_str());
        Metrics().Nak(std::string(session_.reason()));
      } else if (session_.reply().size() == 1 && session_.reply()[0] == char(plov::kAck)) {
        Metrics().Ack();
      }
      Send(session_.reply());
      return;
    case ReceiveSession::Step::kStore:
      Store();
      return;
    case ReceiveSession::Step::kHangUp:
      Close(session_.reason());
      return;
  }
}

void Connection::Send(std::string_view reply) {
  asio::async_write(
      socket_, asio::buffer(reply.data(), reply.size()),
      [self = shared_from_this()](boost::system::error_code ec, size_t) {
        if (self->closed_) return;
        if (ec) {
          self->Close(ec.message());
        } else if (self->stopping_ && (!self->session_.loggedIn() || self->session_.complete())) {
          self->Close("receiver stopping");
        } else {
          self->Process();
        }
      });
}

void Connection::Store() {
  const ReceivedFile& file = session_.file();
  StoredRegistration registration;
  registration.receivedAt = util::UtcTimestamp();
  registration.customerCode = file.login.customerCode;
  registration.protocolType = file.login.protocolType;
  registration.blockSize = file.login.blockSize;
  registration.version = file.login.version;
  registration.file = file.bytes;
  auto wait = std::chrono::seconds(server_.options().storeSeconds);
  registration.deadline = std::chrono::steady_clock::now() + wait;
  uint64_t ticket = ++storeTicket_;
  // The store gives up on the registration at its deadline; should it not
  // answer at all (a stalled database server), the caller still gets its NAK
  // a little later, and a late answer is ignored.
  storeWait_.expires_after(wait + std::chrono::seconds(2));
  storeWait_.async_wait([self = shared_from_this(), ticket](boost::system::error_code ec) {
    if (ec || ticket != self->storeTicket_ || !self->session_.storing()) return;
    Log("#%llu database did not answer in time", static_cast<unsigned long long>(self->number_));
    self->Stored(ticket, StoreOutcome{});
  });
  // The answer comes on the writer thread. Everything this call owns moves
  // over to the network thread with it, so that the connection is never
  // released on the writer thread; the work guard keeps the network loop
  // running until the answer is in, even while the server stops.
  auto work = asio::make_work_guard(server_.io());
  storeStarted_ = std::chrono::steady_clock::now();
  server_.store().Submit(std::move(registration), [self = shared_from_this(), work,
                                                   ticket](const StoreOutcome& outcome) mutable {
    asio::io_context& io = self->server_.io();
    asio::post(io, [self = std::move(self), work = std::move(work), ticket, outcome] {
      self->Stored(ticket, outcome);
    });
  });
}

void Connection::Stored(uint64_t ticket, const StoreOutcome& outcome) {
  if (ticket != storeTicket_ || !session_.storing()) return;  // already answered
  storeWait_.cancel();
  std::string_view reply = session_.Stored(outcome.stored);
  const ReceivedFile& file = session_.file();
  Metrics().StoreLatency(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - storeStarted_).count());
  if (outcome.stored) {
    Metrics().Ack();
    if (outcome.resent) {
      Metrics().Resent();
    } else {
      Metrics().Stored();
    }
  } else {
    Metrics().Nak(std::string(session_.reason()));
  }
  if (outcome.stored && outcome.resent) {
    Log("#%llu re-sent registration %lld from %s: counted on its row",
        static_cast<unsigned long long>(number_), static_cast<long long>(outcome.id),
        Printable(file.login.customerCode).c_str());
  } else if (outcome.stored) {
    Log("#%llu stored registration %lld from %s: %zu bytes in %d blocks",
        static_cast<unsigned long long>(number_), static_cast<long long>(outcome.id),
        Printable(file.login.customerCode).c_str(), file.bytes.size(), file.blocks);
  } else {
    Log("#%llu registration not stored; NAK", static_cast<unsigned long long>(number_));
  }
  if (closed_) return;
  Send(reply);
}

void Connection::Close(std::string_view why) {
  if (closed_) return;
  closed_ = true;
  if (session_.loggedIn() && !session_.complete()) {
    Log("#%llu partial file: %zu bytes received (%d ACK) (%d NAK), not stored",
        static_cast<unsigned long long>(number_), session_.file().bytes.size(), session_.acks(),
        session_.naks());
  }
  Log("#%llu closed: %s", static_cast<unsigned long long>(number_), std::string(why).c_str());
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  idle_.cancel();
  deadline_.cancel();
  login_.cancel();
  storeWait_.cancel();
  server_.Forget(number_);
}

}  // namespace plovrecv
