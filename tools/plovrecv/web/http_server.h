#pragma once
// The publisher's page and its JSON, served on its own event loop beside (or
// without) the PLOV receiver. The database is only ever read.

#include <cstdint>
#include <memory>
#include <string>

namespace plovrecv {

struct HttpOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 6480;       // 0: any free port
  std::string tokenFile;      // required on an address other than loopback
  int threads = 8;            // requests that read the database at once
  bool withReceiver = false;  // /metrics shows this process's PLOV counters
  std::string tlsCert;        // PEM files; the page is served over TLS when given
  std::string tlsKey;
  bool behindProxy = false;     // a TLS-terminating proxy stands in front
  int maxConnections = 256;     // connections at once; when full, one from the
                                // address holding the most gives way
  int maxPerAddress = 32;       // connections at once from one address
  int reservedDescriptors = 0;  // left to the PLOV side
};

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
  // "https" over TLS, else "http".
  const char* scheme() const;
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

}  // namespace plovrecv
