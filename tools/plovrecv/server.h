#pragma once
// The receiving system's TCP side: accepts calls, runs one ReceiveSession per
// call, hands finished files to the store and answers ACK or NAK once the
// store has spoken. One network thread; the store writes on its own thread.

#include <asio.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "receive_session.h"
#include "registration_store.h"

namespace plovrecv {

struct ServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 6400;
  std::string dbPath = "plovrecv.db";
  int maxConnections = 512;  // callers at once; more are hung up on at once
  int idleSeconds = 60;      // silence before a call is dropped
  int sessionSeconds = 600;  // longest call
  SessionLimits limits;
};

class Connection;

class Server {
 public:
  Server(asio::io_context& io, const ServerOptions& options, RegistrationStore& store);

  // Binds and listens; false and error when the address cannot be had.
  bool Listen(std::string& error);
  // Stops on SIGINT or SIGTERM: no new calls, idle calls closed, calls whose
  // registration is being stored get their answer first.
  void HandleSignals();

  asio::io_context& io() { return io_; }
  const ServerOptions& options() const { return options_; }
  RegistrationStore& store() { return store_; }
  void Forget(uint64_t number);

 private:
  void Accept();
  void Stop();

  asio::io_context& io_;
  ServerOptions options_;
  RegistrationStore& store_;
  asio::ip::tcp::acceptor acceptor_;
  asio::signal_set signals_;
  asio::steady_timer acceptRetry_;
  std::unordered_map<uint64_t, std::weak_ptr<Connection>> connections_;
  uint64_t nextNumber_ = 1;
  bool stopping_ = false;
};

}  // namespace plovrecv
