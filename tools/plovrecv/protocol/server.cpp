/*
 * Accepts TCP calls and admits each one only when the store is available, its address is under
 * maxPerAddress, and a place is free or MakeRoom frees one. Each admitted Connection is tracked in
 * calls_ and perAddress_ until Forget removes it. Stop closes the acceptor and asks every call to
 * end gracefully, then forces the rest after stopSeconds; Forget cancels that wait once the last
 * call is gone. calls_ holds weak references, so each use locks them first.
 */
#include "plovrecv/protocol/server.h"

#include <csignal>
#include <vector>

#include "plovrecv/log.h"
#include "plovrecv/protocol/connection.h"
#include "plovrecv/protocol/room_policy.h"

namespace plovrecv {

Server::Server(asio::io_context& io, const ServerOptions& options)
    : io_(io),
      options_(options),
      acceptor_(io),
      signals_(io, SIGINT, SIGTERM),
      acceptRetry_(io),
      stopTimer_(io) {}

bool Server::Listen(std::string& error) {
  boost::system::error_code ec;
  asio::ip::tcp::resolver resolver(io_);
  auto results = resolver.resolve(options_.host, std::to_string(options_.port),
                                  asio::ip::resolver_base::passive, ec);
  if (ec || results.empty()) {
    error = "bad listen address " + options_.host + ": " +
            (ec ? ec.message() : std::string("no address"));
    return false;
  }
  // The first address the name gives that can be bound.
  std::string why;
  for (const auto& entry : results) {
    asio::ip::tcp::endpoint endpoint = entry.endpoint();
    // Closing first drops any socket left by an earlier entry that failed partway.
    acceptor_.close(ec);
    // Each call returns its error code, which is true on failure, so the chain stops at the first
    // failing step and the next address is tried.
    if (acceptor_.open(endpoint.protocol(), ec) ||
        acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec) ||
        acceptor_.bind(endpoint, ec) ||
        acceptor_.listen(asio::socket_base::max_listen_connections, ec)) {
      why = ec.message();
      continue;
    }
    // The port is read back from the socket, so a port of 0 reports the one the system chose.
    auto local = acceptor_.local_endpoint(ec);
    port_ = local.port();
    // An IPv6 address in brackets, as --listen takes it.
    const std::string host = local.address().is_v6() ? "[" + local.address().to_string() + "]"
                                                     : local.address().to_string();
    Log("listening on %s:%u", host.c_str(), static_cast<unsigned>(port_));
    return true;
  }
  error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) + ": " + why;
  return false;
}

void Server::Start(RegistrationStore& store) {
  store_ = &store;
  Log("taking calls; database %s", DisplayDb(options_.db).c_str());
  // The signal wait is armed once; Stop cancels it, and the handler then sees an error and does
  // nothing.
  signals_.async_wait([this](boost::system::error_code ec, int signal) {
    if (ec) return;
    Log("signal %d: stopping", signal);
    Stop();
  });
  Accept();
}

void Server::Accept() {
  acceptor_.async_accept([this](boost::system::error_code ec, asio::ip::tcp::socket socket) {
    // After Stop the acceptor is closed, so the pending accept ends with an error; returning here
    // stops both the re-arm and the retry.
    if (stopping_) return;
    if (ec) {
      // Out of descriptors or the like: try again shortly rather than spin.
      Log("accept: %s", ec.message().c_str());
      acceptRetry_.expires_after(std::chrono::milliseconds(100));
      acceptRetry_.async_wait([this](boost::system::error_code waitError) {
        if (!waitError) Accept();
      });
      return;
    }
    // The number is taken before the admission checks, so refused calls have one in the log too.
    uint64_t number = nextNumber_++;
    boost::system::error_code peerError;
    auto remote = socket.remote_endpoint(peerError);
    std::string address = peerError ? std::string("unknown") : remote.address().to_string();
    auto refuse = [&](const char* why) {
      Log("#%llu refused from %s: %s", static_cast<unsigned long long>(number), address.c_str(),
          why);
      boost::system::error_code ignored;
      socket.close(ignored);
    };
    if (!store_->Available()) {
      refuse("database unavailable");
    } else if (perAddress_[address] >= options_.maxPerAddress) {
      refuse("too many calls from this address");
    } else if (calls_.size() >= static_cast<size_t>(options_.maxConnections) && !MakeRoom()) {
      refuse("too many calls");
    } else {
      // The call is entered in calls_ and perAddress_ before it starts, so a Forget coming from it
      // finds both entries.
      auto connection = std::make_shared<Connection>(std::move(socket), number, *this);
      calls_.emplace(number, Call{connection, address});
      ++perAddress_[address];
      connection->Start();
    }
    if (perAddress_[address] == 0) perAddress_.erase(address);
    Accept();
  });
}

bool Server::MakeRoom() {
  // Only a call that has not logged in may give way, and the one from the
  // address with the most such calls: sockets that never log in, however
  // many and from however many addresses, cannot push out a caller that has.
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<RoomCandidate> candidates;
  for (auto& [number, call] : calls_) {
    auto connection = call.connection.lock();
    if (!connection) continue;
    candidates.push_back({call.address, !connection->LoggedIn() && !connection->Storing(),
                          connection->LastActivity()});
    connections.push_back(std::move(connection));
  }
  auto pick = PickToClose(candidates);
  if (!pick) return false;
  connections[*pick]->CloseForRoom();
  // True only if closing has already removed the call from calls_, leaving a place below the cap.
  return calls_.size() < static_cast<size_t>(options_.maxConnections);
}

void Server::Forget(uint64_t number) {
  auto it = calls_.find(number);
  if (it == calls_.end()) return;
  auto count = perAddress_.find(it->second.address);
  // An address whose count drops to zero is erased, so the map holds only addresses with live
  // calls.
  if (count != perAddress_.end() && --count->second <= 0) perAddress_.erase(count);
  calls_.erase(it);
  // Ends the forced-close wait early; the timer handler sees the cancel error and does nothing.
  if (stopping_ && calls_.empty()) stopTimer_.cancel();
}

void Server::Stop() {
  // Stop runs once: a second signal or call returns here.
  if (stopping_) return;
  stopping_ = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  acceptRetry_.cancel();
  signals_.cancel();
  // Shutdown may close the call and so erase it from the map: walk a copy.
  auto calls = calls_;
  for (auto& [number, call] : calls) {
    if (auto connection = call.connection.lock()) connection->Shutdown(false);
  }
  if (calls_.empty()) return;
  // Calls that are still going get stopSeconds to finish before they are forced closed.
  stopTimer_.expires_after(std::chrono::seconds(options_.stopSeconds));
  stopTimer_.async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    auto left = calls_;
    if (!left.empty())
      Log("%zu calls still going after %d s: closing them", left.size(), options_.stopSeconds);
    for (auto& [number, call] : left) {
      if (auto connection = call.connection.lock()) connection->Shutdown(true);
    }
  });
}

}  // namespace plovrecv
