#pragma once
// One call: reads bytes, feeds the session, writes its answers, and keeps the
// call within its idle and total time.

#include <array>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "plovrecv/protocol/receive_session.h"
#include "plovrecv/store/registration_store.h"

namespace plovrecv {

namespace asio = boost::asio;

class Server;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(asio::ip::tcp::socket socket, uint64_t number, Server& server);
  void Start();
  // Ends the call for a stopping server: at once when not logged in (or when
  // forced), else once the registration is done; a registration being stored
  // always gets its answer first.
  void Shutdown(bool force);
  // Closes a call that has not logged in to make room for a new one.
  void CloseForRoom();
  bool Storing() const { return session_.storing(); }
  bool LoggedIn() const { return session_.loggedIn(); }
  std::chrono::steady_clock::time_point LastActivity() const { return lastActivity_; }

 private:
  void Read();
  void Process();
  void Send(std::string_view reply);
  void Store();
  void Stored(uint64_t ticket, const StoreOutcome& outcome);
  void ArmLogin();
  void ArmIdle();
  void ArmDeadline(std::chrono::steady_clock::duration after);
  void Close(std::string_view why);

  asio::ip::tcp::socket socket_;
  uint64_t number_;
  Server& server_;
  asio::steady_timer idle_;
  asio::steady_timer deadline_;
  asio::steady_timer login_;
  asio::steady_timer storeWait_;
  std::chrono::steady_clock::time_point lastActivity_;
  uint64_t storeTicket_ = 0;  // answers of a store that was given up on are ignored
  std::array<uint8_t, 4096> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
  ReceiveSession session_;
  std::string peer_;
  bool closed_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point storeStarted_;  // when the file went to the store
};

// Bytes from the line made safe for a log line: printable ASCII as it is,
// everything else as \xNN.
std::string Printable(std::string_view bytes);

}  // namespace plovrecv
