#pragma once
// The receiving system's TCP side: accepts calls, runs one ReceiveSession per
// call, hands finished files to the store and answers ACK or NAK once the
// store has spoken. One network thread; the store writes on its own thread.

#include <boost/asio.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "plovrecv/protocol/receive_session.h"
#include "plovrecv/store/registration_store.h"

namespace plovrecv {

namespace asio = boost::asio;

struct ServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 6400;
  std::string db = "plovrecv.db";
  StoreOptions store;
  int maxConnections = 512;  // callers at once; when full the longest-idle call makes room
  int maxPerAddress = 4;     // callers at once from one address
  int loginSeconds = 25;     // the card sends its login line once a second, 20 times
  int idleSeconds = 60;      // silence before a call is dropped
  int sessionSeconds = 600;  // longest call
  // Longest wait for the store before the end block is NAKed. The card waits
  // three times its ACK time-out (at least 4 s each) for the answer.
  int storeSeconds = 10;
  int stopSeconds = 10;  // on SIGTERM, longest wait for the calls in progress
  SessionLimits limits;
};

class Connection;

class Server {
 public:
  Server(asio::io_context& io, const ServerOptions& options);

  // Resolves the address, binds and listens; false and error when the
  // address cannot be had. Calls are taken once Start is called.
  bool Listen(std::string& error);
  // Takes calls into store until SIGINT or SIGTERM: then no new calls, calls
  // not yet logged in are closed, and the others may finish within
  // stopSeconds (a registration being stored always gets its answer).
  void Start(RegistrationStore& store);
  uint16_t port() const { return port_; }

  asio::io_context& io() { return io_; }
  const ServerOptions& options() const { return options_; }
  RegistrationStore& store() { return *store_; }
  void Forget(uint64_t number);

 private:
  struct Call {
    std::weak_ptr<Connection> connection;
    std::string address;
  };

  void Accept();
  void Stop();
  bool MakeRoom();

  asio::io_context& io_;
  ServerOptions options_;
  RegistrationStore* store_ = nullptr;
  asio::ip::tcp::acceptor acceptor_;
  asio::signal_set signals_;
  asio::steady_timer acceptRetry_;
  asio::steady_timer stopTimer_;
  std::unordered_map<uint64_t, Call> calls_;
  std::unordered_map<std::string, int> perAddress_;
  uint64_t nextNumber_ = 1;
  uint16_t port_ = 0;
  bool stopping_ = false;
};

}  // namespace plovrecv
