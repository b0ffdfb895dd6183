/*
 * Erases registrations chosen by a Selection, on SQLite or PostgreSQL, and words the outcome for
 * logs. EraseSql builds a single statement that either lists the matching ids or deletes those
 * rows and returns their ids. Each eraser runs that statement as one transaction and hands back
 * the ids sorted. On SQLite the connection uses secure_delete, and Scrub checkpoints the
 * write-ahead log.
 */
#include "plovrecv/store/store_erase.h"

#include <algorithm>
#include <cstdlib>

#include "plovrecv/store/pg_handle.h"
#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/sqlite_handle.h"

namespace plovrecv {

namespace {

// IdList names at most this many ids, then counts the rest.
constexpr size_t kIdsInLog = 40;

// The statement for selection: the ids it selects, or the same rows deleted.
std::string EraseSql(Engine engine, const Selection& selection, size_t limit, bool dryRun) {
  std::string chosen = "SELECT \"id\" FROM registrations WHERE " + SelectionSql(engine, selection) +
                       " ORDER BY \"id\"";
  // limit 0 adds no LIMIT, so every matching row is taken; with 500 the 500 lowest ids are.
  if (limit > 0) chosen += " LIMIT " + std::to_string(limit);
  if (dryRun) return chosen;
  // The delete reuses the ordered, limited select as a subquery, so it removes exactly the rows a
  // dry run with the same arguments lists.
  return "DELETE FROM registrations WHERE \"id\" IN (" + chosen + ") RETURNING \"id\"";
}

class SqliteEraser : public RegistrationEraser {
 public:
  explicit SqliteEraser(SqliteDb db) : db_(std::move(db)) {}

  bool Erase(const Selection& selection, size_t limit, bool dryRun, std::vector<int64_t>& ids,
             std::string& error) override {
    ids.clear();
    sqlite3* db = db_.get();
    Statement s = Prepare(db, EraseSql(Engine::kSqlite, selection, limit, dryRun), error);
    if (!s) return false;
    // Every selection form uses only $1, which SQLite binds as parameter 1.
    sqlite3_bind_text(s.get(), 1, selection.value.data(), static_cast<int>(selection.value.size()),
                      SQLITE_STATIC);
    // BEGIN IMMEDIATE takes the write lock at the start, so lock waiting happens before any row is
    // touched.
    if (!Exec(db, dryRun ? "BEGIN" : "BEGIN IMMEDIATE", error)) return false;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
      ids.push_back(sqlite3_column_int64(s.get(), 0));
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(db);
      // The statement is finalized before ROLLBACK or COMMIT so that it is no longer active on the
      // connection when the transaction ends.
      s.reset();
      std::string ignored;
      Exec(db, "ROLLBACK", ignored);
      // Cleared so that a failed call never reports rows as removed.
      ids.clear();
      return false;
    }
    s.reset();
    if (!Exec(db, "COMMIT", error)) {
      std::string ignored;
      Exec(db, "ROLLBACK", ignored);
      ids.clear();
      return false;
    }
    // RETURNING need not yield rows in id order.
    std::sort(ids.begin(), ids.end());
    return true;
  }

  bool Scrub(std::string& error) override {
    // TRUNCATE copies the log into the database and empties the log file, so the deleted rows' old
    // pages do not remain there.
    Statement s = Prepare(db_.get(), "PRAGMA wal_checkpoint(TRUNCATE)", error);
    if (!s) return false;
    // One row: whether a reader or writer kept the checkpoint from ending.
    if (sqlite3_step(s.get()) != SQLITE_ROW) {
      error = sqlite3_errmsg(db_.get());
      return false;
    }
    if (sqlite3_column_int(s.get(), 0) != 0) {
      error =
          "another connection is using the database; the write-ahead log keeps old pages "
          "until its next checkpoint";
      return false;
    }
    return true;
  }

 private:
  SqliteDb db_;
};

class PgEraser : public RegistrationEraser {
 public:
  explicit PgEraser(PgConn conn) : conn_(std::move(conn)) {}

  bool Erase(const Selection& selection, size_t limit, bool dryRun, std::vector<int64_t>& ids,
             std::string& error) override {
    ids.clear();
    PGconn* conn = conn_.get();
    PgParams params;
    params.Text(selection.value);
    PgResult result = params.Run(conn, EraseSql(Engine::kPostgres, selection, limit, dryRun));
    // Both statement forms return rows, so PGRES_TUPLES_OK is the only success.
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
      error = PgError(conn);
      return false;
    }
    // One statement outside a transaction block is a transaction of its own.
    for (int row = 0; row < PQntuples(result.get()); ++row) {
      // libpq returns each id as decimal text.
      ids.push_back(std::strtoll(PQgetvalue(result.get(), row, 0), nullptr, 10));
    }
    std::sort(ids.begin(), ids.end());
    return true;
  }

  bool Scrub(std::string&) override { return true; }

 private:
  PgConn conn_;
};

}  // namespace

std::string SelectionSql(Engine engine, const Selection& selection) {
  switch (selection.kind) {
    case Selection::Kind::kId:
      // The parameter arrives as text; the cast makes "42" compare equal to the id 42.
      return engine == Engine::kPostgres ? "\"id\" = CAST($1 AS BIGINT)"
                                         : "\"id\" = CAST($1 AS INTEGER)";
    case Selection::Kind::kCustomerCode:
      // Exactly the code; the search key's index finds the candidates.
      return SearchKeySql(engine, SearchKey::kCustomerCode) + " = LOWER(TRIM($1)) AND " +
             "\"customerCode\" = $1";
    case Selection::Kind::kEmail:
      // The search key's own expression, so that its index answers.
      return SearchKeySql(engine, SearchKey::kEmail) + " = LOWER(TRIM($1))";
    case Selection::Kind::kReceivedBefore:
      // ISO 8601 UTC timestamps in one format sort as text in time order.
      return "\"receivedAt\" < $1";
  }
  // Reached only when kind holds none of the four values; FALSE selects no row.
  return "FALSE";
}

bool CheckEmailAddress(const std::string& text, std::string& error) {
  size_t begin = text.find_first_not_of(' ');
  size_t end = text.find_last_not_of(' ');
  size_t at = text.find('@');
  // Exactly one '@', with a non-blank character before it and another after it: " a@b " passes,
  // while "@b", "a@" and "a@b@c" fail.
  if (at == std::string::npos || begin == std::string::npos || at <= begin || at >= end ||
      text.find('@', at + 1) != std::string::npos) {
    error = "--email needs an address such as someone@example.com";
    return false;
  }
  return true;
}

std::string Registrations(long long count) {
  // 1 gives "1 registration", 0 gives "0 registrations".
  return std::to_string(count) + (count == 1 ? " registration" : " registrations");
}

std::string IdList(const std::vector<int64_t>& ids) {
  if (ids.empty()) return "no ids";
  std::string out = ids.size() == 1 ? "id " : "ids ";
  for (size_t i = 0; i < ids.size() && i < kIdsInLog; ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(ids[i]);
  }
  // With 45 ids the first 40 are listed, followed by " and 5 more".
  if (ids.size() > kIdsInLog) out += " and " + std::to_string(ids.size() - kIdsInLog) + " more";
  return out;
}

std::unique_ptr<RegistrationEraser> RegistrationEraser::Open(const std::string& db,
                                                             std::string& error) {
  // This is the same test OpenStore relies on, so the eraser and the store choose the same engine
  // for a given db.
  if (IsPostgresUri(db)) {
    PgConn conn = ConnectPostgres(db, error);
    if (!conn) return nullptr;
    return std::make_unique<PgEraser>(std::move(conn));
  }
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
  SqliteDb handle = OpenDatabase(db, SQLITE_OPEN_READWRITE, error);
  if (!handle) return nullptr;
  sqlite3_busy_timeout(handle.get(), 5000);
  // Freed space is overwritten with zeros, in the table and in its indexes.
  if (!Exec(handle.get(), "PRAGMA secure_delete = ON", error)) return nullptr;
  return std::make_unique<SqliteEraser>(std::move(handle));
}

}  // namespace plovrecv
