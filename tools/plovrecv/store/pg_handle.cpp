/*
 * Wraps the libpq calls the store needs: it recognises a PostgreSQL target, refuses or masks a
 * password in it, connects without blocking past a deadline and runs statements with parameters.
 * ConnectPostgres checks the target for a password before any network step, and the connection it
 * returns has notices silenced and terse errors. PgError and OneLine flatten libpq's multi-line
 * messages so each error fits on one log line. PgParams keeps values and per-value format codes in
 * parallel vectors, which ParamArrays turns into the pointer arrays that PQexecParams and
 * PQsendQueryParams take.
 */
#include "plovrecv/store/pg_handle.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plovrecv {

namespace {

struct ConninfoFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Conninfo = std::unique_ptr<PQconninfoOption, ConninfoFree>;

// The target's own settings as libpq reads them; nullptr when it is no
// connection string libpq understands.
Conninfo ParseTarget(const std::string& db) {
  // Any parse error message is freed at once, because only success or failure matters to the
  // callers.
  char* message = nullptr;
  Conninfo options(PQconninfoParse(db.c_str(), &message));
  PQfreemem(message);
  return options;
}

const char* Setting(const PQconninfoOption* options, const char* keyword) {
  // The option array ends at an entry with a null keyword, and a setting the target does not give
  // has a null val. A null array, as a failed parse gives, yields nullptr.
  for (const PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (std::strcmp(o->keyword, keyword) == 0) return o->val;
  }
  return nullptr;
}

// A value in keyword/value text: quoted when it is empty or holds a blank, a
// quote or a backslash.
std::string QuotedValue(std::string_view value) {
  // A blank would end an unquoted value, a quote or backslash would be read as syntax, and an
  // empty value would vanish. These are quoted, with quote and backslash escaped, so it's becomes
  // 'it\'s'.
  if (!value.empty() && value.find_first_of(" \t\n\r\f\v'\\") == std::string_view::npos) {
    return std::string(value);
  }
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

}  // namespace

bool IsPostgresTarget(std::string_view db) {
  if (db.starts_with("postgresql://") || db.starts_with("postgres://")) return true;
  // A file name without '=' is never a connection string; with one it is
  // only when libpq reads it as one.
  return db.find('=') != std::string_view::npos && ParseTarget(std::string(db)) != nullptr;
}

bool PostgresTargetHasPassword(const std::string& db) {
  Conninfo options = ParseTarget(db);
  const char* password = Setting(options.get(), "password");
  // An empty password= counts as no password.
  return password != nullptr && password[0] != '\0';
}

std::string DisplayPostgresTarget(const std::string& db) {
  Conninfo options = ParseTarget(db);
  const char* password = Setting(options.get(), "password");
  // A target without a password, or one libpq cannot parse, is returned unchanged, so a URI stays
  // a URI and the loop below only runs on a parsed array.
  if (password == nullptr || password[0] == '\0') return db;
  std::string out;
  for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
    // Only settings that have a value are listed, so libpq's defaults for the others are not
    // shown.
    if (o->val == nullptr || std::strcmp(o->keyword, "password") == 0) continue;
    if (!out.empty()) out.push_back(' ');
    out += std::string(o->keyword) + "=" + QuotedValue(o->val);
  }
  // The password goes last as ***, so the log shows that one was given without showing it, as in
  // host=db password=***.
  return out + (out.empty() ? "" : " ") + "password=***";
}

PgConn ConnectPostgres(const std::string& target, std::string& error,
                       std::chrono::steady_clock::time_point deadline) {
  if (PostgresTargetHasPassword(target)) {
    error = kPasswordInTargetError;
    return nullptr;
  }
  // Ours first: the target's own settings, read after them, win.
  const std::string connectTimeout = std::to_string(kConnectTimeoutSeconds);
  const std::string idle = std::to_string(kKeepaliveIdleSeconds);
  const std::string interval = std::to_string(kKeepaliveIntervalSeconds);
  const std::string count = std::to_string(kKeepaliveCount);
  const std::string userTimeout = std::to_string(kTcpUserTimeoutMs);
  const char* keywords[] = {
      "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
      "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
  // The last value passes the whole target as dbname, and the expand_dbname argument of 1 below
  // makes libpq read it as a full URI or keyword string rather than a bare database name.
  const char* values[] = {connectTimeout.c_str(), "1",           idle.c_str(),
                          interval.c_str(),       count.c_str(), userTimeout.c_str(),
                          target.c_str(),         nullptr};
  PgConn conn(PQconnectStartParams(keywords, values, 1));
  if (!conn) {
    error = "out of memory";
    return conn;
  }
  // The connect time-out is the target's own when it names one.
  int seconds = kConnectTimeoutSeconds;
  if (Conninfo options = ParseTarget(target)) {
    const char* own = Setting(options.get(), "connect_timeout");
    // A value below 2, or one atoi cannot read and so makes 0, is raised to 2: connect_timeout=1
    // waits 2 s.
    if (own != nullptr && own[0] != '\0') seconds = std::max(2, std::atoi(own));
  }
  auto now = std::chrono::steady_clock::now();
  // The wait ends at whichever comes first: with deadline 3 s away and a 5 s time-out, it ends
  // after 3 s.
  auto limit = std::min(deadline, now + std::chrono::seconds(seconds));
  // Starting from WRITING makes the first wait one for the socket to become writable, as a freshly
  // started connection needs.
  PostgresPollingStatusType step = PGRES_POLLING_WRITING;
  while (PQstatus(conn.get()) != CONNECTION_BAD && step != PGRES_POLLING_OK &&
         step != PGRES_POLLING_FAILED) {
    now = std::chrono::steady_clock::now();
    if (now >= limit) {
      error = "no answer from the database server within the connect time-out";
      return nullptr;
    }
    pollfd fd{PQsocket(conn.get()),
              static_cast<short>(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    // One millisecond is added so rounding down does not wake the loop just before limit; each
    // wait is capped at 60 s so it fits poll's int.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit - now).count() + 1;
    int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(ms, 60000)));
    // On EINTR the loop simply runs again, with the time left worked out afresh.
    if (ready < 0 && errno != EINTR) {
      error = std::string("poll: ") + std::strerror(errno);
      return nullptr;
    }
    // PQconnectPoll is called only when the socket is ready; a poll that times out goes back to
    // the limit check.
    if (ready > 0) step = PQconnectPoll(conn.get());
  }
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    error = PgError(conn.get());
    return nullptr;
  }
  // Notices (such as "relation already exists, skipping") are not for the log.
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
  // Errors without their DETAIL, which can quote a row's values: an error
  // goes to the log, and a row is a person's data.
  PQsetErrorVerbosity(conn.get(), PQERRORS_TERSE);
  return conn;
}

// Leading blanks are skipped because out is still empty, and each run of control characters or
// blanks collapses to one space: "ERROR:  x\n" gives "ERROR: x".
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == ' ') {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string PgError(PGconn* conn) {
  // A null connection gives a fixed text instead of a libpq message.
  return conn != nullptr ? OneLine(PQerrorMessage(conn)) : "no connection";
}

bool PgExec(PGconn* conn, const std::string& sql, std::string& error) {
  PgResult result(PQexec(conn, sql.c_str()));
  // A null result is treated as a fatal error, and any status other than a command or rows result
  // counts as failure.
  ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  error = PgError(conn);
  return false;
}

namespace {

struct ParamArrays {
  std::vector<const char*> pointers;
  std::vector<int> lengths;
  std::vector<int> formats;
  explicit ParamArrays(const PgParams& p)
      : pointers(p.values.size()), lengths(p.values.size()), formats(p.values.size()) {
    for (size_t i = 0; i < p.values.size(); ++i) {
      // binary -1 marks NULL: a null pointer makes libpq send SQL NULL, and that entry's format
      // stays text (0).
      pointers[i] = p.binary[i] < 0 ? nullptr : p.values[i].data();
      lengths[i] = static_cast<int>(p.values[i].size());
      formats[i] = p.binary[i] > 0 ? 1 : 0;
    }
  }
};

}  // namespace

PgResult PgParams::Run(PGconn* conn, const std::string& sql, int resultFormat) const {
  ParamArrays a(*this);
  // The parameter types are left null, so the server infers each one from the statement.
  return PgResult(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                               a.pointers.data(), a.lengths.data(), a.formats.data(),
                               resultFormat));
}

bool PgParams::Send(PGconn* conn, const std::string& sql) const {
  ParamArrays a(*this);
  // Results are always asked for in text form here.
  return PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                           a.pointers.data(), a.lengths.data(), a.formats.data(), 0) == 1;
}

std::string DecodeBytea(const char* text, int length) {
  std::string out;
  // A value not in the \x form, or shorter than its prefix, is returned unchanged.
  if (length < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text, length);
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  out.reserve(static_cast<size_t>(length - 2) / 2);
  // Each pair of hex digits makes one byte; a lone last digit is dropped by the i + 1 < length
  // test.
  for (int i = 2; i + 1 < length; i += 2) {
    out.push_back(static_cast<char>((nibble(text[i]) << 4) | nibble(text[i + 1])));
  }
  return out;
}

}  // namespace plovrecv
