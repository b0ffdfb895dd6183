/*
 * Accepts TCP calls on the network thread and gives each one a number and a Connection, which the
 * map holds only by weak reference. Listen binds, logs the address actually bound and starts the
 * accept loop. Each accepted socket becomes a Connection, or is closed at once when maxConnections
 * calls are already open; accepting then resumes unless stopping. A signal sets stopping_, closes
 * the acceptor, cancels any retry and asks each live call to shut down. Forget removes a call's
 * entry when it ends.
 */
#include "server.h"

#include <csignal>

#include "connection.h"
#include "log.h"

namespace plovrecv {

Server::Server(asio::io_context& io, const ServerOptions& options, RegistrationStore& store)
    : io_(io),
      options_(options),
      store_(store),
      acceptor_(io),
      signals_(io, SIGINT, SIGTERM),
      acceptRetry_(io) {}

bool Server::Listen(std::string& error) {
  std::error_code ec;
  auto address = asio::ip::make_address(options_.host, ec);
  if (ec) {
    error = "bad listen address " + options_.host + ": " + ec.message();
    return false;
  }
  asio::ip::tcp::endpoint endpoint(address, options_.port);
  // The || chain stops at the first step that reports an error, so ec holds that step's reason for
  // the message.
  if (acceptor_.open(endpoint.protocol(), ec) ||
      acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec) ||
      acceptor_.bind(endpoint, ec) ||
      acceptor_.listen(asio::socket_base::max_listen_connections, ec)) {
    error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) + ": " +
            ec.message();
    return false;
  }
  // The local endpoint gives the port actually bound, which differs from options_.port when that
  // is 0.
  auto local = acceptor_.local_endpoint(ec);
  Log("listening on %s:%u, database %s", local.address().to_string().c_str(),
      static_cast<unsigned>(local.port()), options_.dbPath.c_str());
  Accept();
  return true;
}

void Server::HandleSignals() {
  signals_.async_wait([this](std::error_code ec, int signal) {
    if (ec) return;
    Log("signal %d: stopping", signal);
    Stop();
  });
}

void Server::Accept() {
  acceptor_.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
    // After Stop, a finished or cancelled accept ends the loop here: no further Accept is queued,
    // and a socket taken meanwhile is closed when this handler drops it.
    if (stopping_) return;
    if (ec) {
      // Out of descriptors or the like: try again shortly rather than spin.
      Log("accept: %s", ec.message().c_str());
      acceptRetry_.expires_after(std::chrono::milliseconds(100));
      // Stop cancels acceptRetry_, and the cancelled wait reports an error, so no retry follows a
      // stop.
      acceptRetry_.async_wait([this](std::error_code waitError) {
        if (!waitError) Accept();
      });
      return;
    }
    // Refused sockets take a number too, so the numbers in the log count every call received.
    uint64_t number = nextNumber_++;
    // With maxConnections 512 and 512 entries in the map, the 513th caller is closed without a
    // Connection. A slot frees only when Forget erases an entry.
    if (connections_.size() >= static_cast<size_t>(options_.maxConnections)) {
      Log("#%llu refused: %zu calls already", static_cast<unsigned long long>(number),
          connections_.size());
      std::error_code ignored;
      socket.close(ignored);
    } else {
      auto connection = std::make_shared<Connection>(std::move(socket), number, *this);
      // The map stores a weak reference, so once this handler returns the map alone does not keep
      // the call alive.
      connections_.emplace(number, connection);
      connection->Start();
    }
    Accept();
  });
}

void Server::Forget(uint64_t number) {
  // Erasing a number that is already gone has no effect, so a second Forget for the same call
  // changes nothing.
  connections_.erase(number);
}

void Server::Stop() {
  if (stopping_) return;
  stopping_ = true;
  std::error_code ignored;
  acceptor_.close(ignored);
  acceptRetry_.cancel();
  // Shutdown may close the call and so erase it from the map: walk a copy.
  auto calls = connections_;
  for (auto& [number, weak] : calls) {
    // lock fails for a call whose Connection is already destroyed but not yet forgotten, and that
    // call is skipped.
    if (auto connection = weak.lock()) connection->Shutdown();
  }
}

}  // namespace plovrecv
