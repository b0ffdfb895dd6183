#pragma once
// Owning handles for libpq connections and results, and small helpers.

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plovrecv {

struct PgCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct PgClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgConn = std::unique_ptr<PGconn, PgCloser>;
using PgResult = std::unique_ptr<PGresult, PgClearer>;

// Whether db names a PostgreSQL database: a postgresql:// or postgres:// URI,
// or a libpq keyword/value string ("host=db.example.com dbname=plov") as
// libpq itself parses it. Anything else is the path of an SQLite file.
bool IsPostgresTarget(std::string_view db);

// Whether a PostgreSQL target carries a password of its own (in a URI or as
// password=...). Such a target is refused: the password belongs in the
// password file or the environment, where neither the process list nor the
// log shows it.
bool PostgresTargetHasPassword(const std::string& db);
// What is said when it does.
inline constexpr char kPasswordInTargetError[] =
    "the database target holds a password: put it in ~/.pgpass, PGPASSFILE or PGPASSWORD "
    "instead";

// The target fit for a log line: as given, or, when it holds a password, its
// other settings as keyword/value text without it.
std::string DisplayPostgresTarget(const std::string& db);

// Connection settings added to every connection (the target's own settings
// win): a connect time-out, TCP keepalives and a TCP user time-out, so that a
// server that went away is noticed within seconds rather than after the
// kernel's retries.
inline constexpr int kConnectTimeoutSeconds = 5;
inline constexpr int kKeepaliveIdleSeconds = 10;
inline constexpr int kKeepaliveIntervalSeconds = 5;
inline constexpr int kKeepaliveCount = 3;
inline constexpr int kTcpUserTimeoutMs = 15000;

// Connects to the target (the password, if any, from the password file or
// the environment), giving up at the connect time-out or at deadline,
// whichever comes first; nullptr and error when that fails. A target that
// holds a password is refused.
PgConn ConnectPostgres(
    const std::string& target, std::string& error,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The connection's last error on one line.
std::string PgError(PGconn* conn);

// Text made one line: tabs, line ends and other control characters become
// one space, runs of blanks one, none at either end.
std::string OneLine(std::string_view text);

// Runs SQL without parameters; false and error unless it succeeds.
bool PgExec(PGconn* conn, const std::string& sql, std::string& error);

// A parameter list for PQexecParams: text values, or binary where given.
struct PgParams {
  std::vector<std::string> values;
  std::vector<int> binary;
  void Text(std::string value) {
    values.push_back(std::move(value));
    binary.push_back(0);
  }
  void Bytes(std::string value) {
    values.push_back(std::move(value));
    binary.push_back(1);
  }
  void Null() {
    values.emplace_back();
    binary.push_back(-1);
  }
  PgResult Run(PGconn* conn, const std::string& sql, int resultFormat = 0) const;
  // Sends the statement without waiting for its answer; false when it
  // could not be sent.
  bool Send(PGconn* conn, const std::string& sql) const;
};

// Decodes a bytea value in PostgreSQL's hex text form ("\x4142").
std::string DecodeBytea(const char* text, int length);

}  // namespace plovrecv
