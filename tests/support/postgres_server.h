#pragma once
// A throw-away PostgreSQL server for one test or benchmark: initdb and pg_ctl
// in a fresh temporary directory, reached only through a unix socket in that
// directory (so no port is ever taken), run as an unprivileged user when we
// are root, and removed at the end.

#include <string>

namespace testing_pc {

class PostgresServer {
 public:
  // durable: fsync on, as a production server runs (for figures); off by
  // default, since the data is thrown away.
  explicit PostgresServer(bool durable = false);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // False when PostgreSQL is not installed or would not start; error() says why.
  bool started() const { return running_; }
  const std::string& error() const { return error_; }

  // A libpq URI of the test database, "plov", owned by the user "plov".
  std::string Uri() const;
  // Runs SQL with psql; its output (unaligned, tuples only), "" on failure.
  std::string Sql(const std::string& sql) const;

  // The directory of the server's unix socket (a libpq host).
  const std::string& socketDir() const { return dir_; }

  // Stops the server at once (as a crash would) and starts it again.
  bool Stop();
  bool Start();
  // Stops the server in pg_ctl's mode ("fast": sessions ended cleanly;
  // "immediate": as a crash) and starts it again.
  bool Restart(const std::string& mode);

 private:
  std::string AsOwner(const std::string& command) const;

  std::string bin_;
  std::string dir_;
  std::string owner_;  // the user the server runs as; empty: ourselves
  bool durable_ = false;
  bool running_ = false;
  std::string error_;
};

}  // namespace testing_pc
