#include "pg_handle.h"

#include <cstring>

namespace plovrecv {

PgConn ConnectPostgres(const std::string& uri, std::string& error) {
  PgConn conn(PQconnectdb(uri.c_str()));
  if (!conn) {
    error = "out of memory";
    return conn;
  }
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    error = PgError(conn.get());
    conn.reset();
    return conn;
  }
  // Notices (such as "relation already exists, skipping") are not for the log.
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
  // Errors without their DETAIL, which can quote a row's values: an error
  // goes to the log, and a row is a person's data.
  PQsetErrorVerbosity(conn.get(), PQERRORS_TERSE);
  return conn;
}

std::string PgError(PGconn* conn) {
  std::string text = conn != nullptr ? PQerrorMessage(conn) : "no connection";
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool PgExec(PGconn* conn, const std::string& sql, std::string& error) {
  PgResult result(PQexec(conn, sql.c_str()));
  ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  error = PgError(conn);
  return false;
}

PgResult PgParams::Run(PGconn* conn, const std::string& sql, int resultFormat) const {
  std::vector<const char*> pointers(values.size());
  std::vector<int> lengths(values.size());
  std::vector<int> formats(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    pointers[i] = binary[i] < 0 ? nullptr : values[i].data();
    lengths[i] = static_cast<int>(values[i].size());
    formats[i] = binary[i] > 0 ? 1 : 0;
  }
  return PgResult(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               pointers.data(), lengths.data(), formats.data(), resultFormat));
}

std::string DecodeBytea(const char* text, int length) {
  std::string out;
  if (length < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text, length);
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  out.reserve(static_cast<size_t>(length - 2) / 2);
  for (int i = 2; i + 1 < length; i += 2) {
    out.push_back(static_cast<char>((nibble(text[i]) << 4) | nibble(text[i + 1])));
  }
  return out;
}

std::string RedactPostgresUri(const std::string& uri) {
  std::string out = uri;
  // postgresql://user:password@host/... : the password between the first
  // ':' after the scheme and the '@'.
  size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    size_t start = scheme + 3;
    size_t at = out.find('@', start);
    size_t slash = out.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon, at - colon, ":***");
    }
  }
  // ...?password=secret&... as a query parameter.
  for (size_t at = out.find("password="); at != std::string::npos;
       at = out.find("password=", at + 1)) {
    if (at > 0 && out[at - 1] != '?' && out[at - 1] != '&') continue;
    size_t end = out.find('&', at);
    out.replace(at + 9, (end == std::string::npos ? out.size() : end) - at - 9, "***");
  }
  return out;
}

}  // namespace plovrecv
