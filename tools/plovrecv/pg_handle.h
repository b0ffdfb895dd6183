#pragma once
// Owning handles for libpq connections and results, and small helpers.

#include <libpq-fe.h>

#include <memory>
#include <string>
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

// Connects with a libpq connection URI (the password, if any, from the
// passfile or the environment); nullptr and error when that fails.
PgConn ConnectPostgres(const std::string& uri, std::string& error);

// The connection's last error on one line.
std::string PgError(PGconn* conn);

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
};

// Decodes a bytea value in PostgreSQL's hex text form ("\x4142").
std::string DecodeBytea(const char* text, int length);

// The URI with any password taken out, fit for a log line.
std::string RedactPostgresUri(const std::string& uri);

}  // namespace plovrecv
