#pragma once
// The publisher's page and its JSON, served on its own threads beside (or
// without) the PLOV receiver. The database is only ever read.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace plovrecv {

struct HttpOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 6480;       // 0: any free port
  std::string tokenFile;      // required on an address other than loopback
  int threads = 8;            // requests served at once
  bool withReceiver = false;  // /metrics shows this process's PLOV counters
};

// Whether host names this machine's loopback interface only.
bool IsLoopbackHost(const std::string& host);

class DashboardServer {
 public:
  DashboardServer(HttpOptions options, std::string database);
  ~DashboardServer();
  DashboardServer(const DashboardServer&) = delete;
  DashboardServer& operator=(const DashboardServer&) = delete;

  // Reads the token, binds and starts serving; false and error when the page
  // may not or cannot be served.
  bool Start(std::string& error);
  uint16_t port() const { return port_; }
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  uint16_t port_ = 0;
};

}  // namespace plovrecv
