/*
 * Reads the registrations database for the page over two engines. Open takes PostgreSQL for a URI
 * and SQLite otherwise, connects read-only, and refuses a schema version that RefuseVersion
 * rejects. Query binds positional parameters and hands each row to a handler as a QueryRow of
 * string_views. Those views point into engine-owned or reused buffers, so they last only until the
 * handler returns, and a handler returning false ends the reading. QueryValue, HasColumn and the
 * schema check are all built on Query; HasColumn caches its answers on the reader.
 */
#include "plovrecv/store/registration_reader.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "plovrecv/store/pg_handle.h"
#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/schema.h"
#include "plovrecv/store/sqlite_handle.h"

namespace plovrecv {

namespace {

class SqliteReader : public RegistrationReader {
 public:
  explicit SqliteReader(SqliteDb db) : db_(std::move(db)) {}

  bool Query(const std::string& sql, const std::vector<SqlParam>& params, const RowHandler& handler,
             std::string& error) override {
    Statement s = Prepare(db_.get(), sql, error);
    if (!s) return false;
    for (size_t i = 0; i < params.size(); ++i) {
      int index = static_cast<int>(i + 1);
      // Integer parameters bind as SQLite integers, so they compare as numbers against integer
      // columns.
      if (params[i].number) {
        sqlite3_bind_int64(s.get(), index, *params[i].number);
      } else {
        // SQLITE_STATIC makes SQLite keep pointers into params rather than copies, so params must
        // stay unchanged while this Query steps.
        sqlite3_bind_text(s.get(), index, params[i].text.data(),
                          static_cast<int>(params[i].text.size()), SQLITE_STATIC);
      }
    }
    int count = sqlite3_column_count(s.get());
    std::vector<std::string> columns;
    for (int c = 0; c < count; ++c) columns.emplace_back(sqlite3_column_name(s.get(), c));
    // One row object serves every step; its values are overwritten in place.
    QueryRow row;
    row.columns = &columns;
    row.values.resize(static_cast<size_t>(count));
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      for (int c = 0; c < count; ++c) {
        if (sqlite3_column_type(s.get(), c) == SQLITE_NULL) {
          row.values[c].reset();
          continue;
        }
        // A blob's bytes, or a value's text (numbers in decimal).
        const void* bytes = sqlite3_column_type(s.get(), c) == SQLITE_BLOB
                                ? sqlite3_column_blob(s.get(), c)
                                : static_cast<const void*>(sqlite3_column_text(s.get(), c));
        // The length is read after the blob or text call, so it matches the form that call
        // returned.
        int length = sqlite3_column_bytes(s.get(), c);
        // An empty blob yields a null pointer, read here as an empty view.
        row.values[c] = std::string_view(bytes != nullptr ? static_cast<const char*>(bytes) : "",
                                         static_cast<size_t>(length));
      }
      // When the handler stops early, Query reports success without stepping the remaining rows.
      if (!handler(row)) return true;
    }
    // Any other step result fails the query with SQLite's message, including busy once the timeout
    // set in Open runs out.
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(db_.get());
      return false;
    }
    return true;
  }

 private:
  SqliteDb db_;
};

class PgReader : public RegistrationReader {
 public:
  explicit PgReader(PgConn conn) : conn_(std::move(conn)) {}

  // Every parameter goes as text; the server reads an integer's decimal
  // digits as the column's type.
  bool Query(const std::string& sql, const std::vector<SqlParam>& params, const RowHandler& handler,
             std::string& error) override {
    PGconn* conn = conn_.get();
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.text.c_str());
    // Single-row mode makes libpq deliver each row as its own result, so rows are passed on as
    // they arrive rather than after all of them are buffered.
    if (PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0) == 0 ||
        PQsetSingleRowMode(conn) == 0) {
      error = PgError(conn);
      return false;
    }
    std::vector<std::string> columns;
    std::vector<bool> bytea;
    std::vector<std::string> decoded;
    QueryRow row;
    row.columns = &columns;
    bool ok = true;
    bool reading = true;
    // Every result must be taken before the connection can be used again,
    // also after the handler asked to stop.
    while (PgResult result{PQgetResult(conn)}) {
      ExecStatusType status = PQresultStatus(result.get());
      if (status == PGRES_SINGLE_TUPLE && reading) {
        // Column names and types are taken from the first row; a query with no rows never fills
        // them.
        if (columns.empty()) {
          int count = PQnfields(result.get());
          for (int c = 0; c < count; ++c) {
            columns.emplace_back(PQfname(result.get(), c));
            bytea.push_back(PQftype(result.get(), c) == 17);  // bytea
          }
          row.values.resize(columns.size());
          decoded.resize(columns.size());
        }
        for (size_t c = 0; c < columns.size(); ++c) {
          int column = static_cast<int>(c);
          if (PQgetisnull(result.get(), 0, column)) {
            row.values[c].reset();
            continue;
          }
          const char* text = PQgetvalue(result.get(), 0, column);
          int length = PQgetlength(result.get(), 0, column);
          if (bytea[c]) {
            // decoded holds the raw bytes behind the view until the same column of the next row is
            // decoded.
            decoded[c] = DecodeBytea(text, length);
            row.values[c] = decoded[c];
          } else {
            // The view points into result, which is freed at the end of this iteration.
            row.values[c] = std::string_view(text, static_cast<size_t>(length));
          }
        }
        // After a stop, the remaining results are still drained but no longer passed to the
        // handler.
        if (!handler(row)) reading = false;
      } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK &&
                 status != PGRES_COMMAND_OK) {
        error = PgError(conn);
        ok = false;
      }
    }
    return ok;
  }

 private:
  PgConn conn_;
};

// The first column of the first row, or "" when there is none.
bool QueryValue(RegistrationReader& reader, const std::string& sql, std::string& value,
                std::string& error) {
  value.clear();
  return reader.Query(
      sql, {},
      [&](const QueryRow& row) {
        if (!row.values.empty() && row.values[0]) value = std::string(*row.values[0]);
        // False, so only the first row is read.
        return false;
      },
      error);
}

// Readers refuse a database a newer plovrecv made, as the receiver does:
// what its tables mean may have changed. A database without the version
// table is the first schema.
bool CheckSchemaVersion(RegistrationReader& reader, bool postgres, std::string& error) {
  std::string hasTable;
  if (!QueryValue(reader,
                  postgres ? "SELECT CASE WHEN to_regclass('schema_version') IS NULL THEN 0 "
                             "ELSE 1 END"
                           : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                             "name = 'schema_version'",
                  hasTable, error)) {
    return false;
  }
  // Both engines' queries give the text "1" when the table exists.
  if (hasTable != "1") return true;
  std::string version;
  if (!QueryValue(reader, "SELECT MAX(version) FROM schema_version", version, error)) return false;
  // An empty version table gives a NULL MAX, which reads as "" and then as 0 through atoi.
  error = RefuseVersion(std::atoi(version.c_str()));
  return error.empty();
}

}  // namespace

std::optional<std::string_view> QueryRow::Value(int column) const {
  auto index = static_cast<size_t>(column);
  return column >= 0 && index < values.size() ? values[index] : std::nullopt;
}

int64_t QueryRow::Integer(int column) const {
  auto value = Value(column);
  int64_t number = 0;
  if (value) std::from_chars(value->data(), value->data() + value->size(), number);
  return number;
}

std::string QueryRow::Text(int column) const {
  auto value = Value(column);
  return value ? std::string(*value) : std::string();
}

bool RegistrationReader::HasColumn(const std::string& column) {
  auto known = columns_.find(column);
  if (known != columns_.end()) return known->second;
  // A qualified name, so that SQLite does not take an unknown one for a
  // string literal.
  std::string error;
  // A query that matches no rows still fails on an unknown column.
  bool found = Query(
      "SELECT registrations.\"" + column + "\" FROM registrations WHERE 1 = 0", {},
      [](const QueryRow&) { return true; }, error);
  columns_[column] = found;
  return found;
}

std::unique_ptr<RegistrationReader> RegistrationReader::Open(const std::string& db,
                                                             std::string& error) {
  std::unique_ptr<RegistrationReader> reader;
  const bool postgres = IsPostgresUri(db);
  if (postgres) {
    PgConn conn = ConnectPostgres(db, error);
    // The session default makes every transaction on this connection read-only.
    if (!conn || !PgExec(conn.get(), "SET default_transaction_read_only = on", error)) {
      return nullptr;
    }
    reader = std::make_unique<PgReader>(std::move(conn));
  } else {
    std::error_code missing;
    // A file that surely does not exist is refused here; if its existence cannot be checked, the
    // open is tried anyway.
    if (!std::filesystem::exists(db, missing) && !missing) {
      error = "no such file; the receiver creates it (plovrecv --db " + db + ")";
      return nullptr;
    }
    SqliteDb handle = OpenDatabase(db, SQLITE_OPEN_READONLY, error);
    if (!handle) return nullptr;
    // Steps wait up to 5000 ms for a lock held by the receiver before they fail as busy.
    sqlite3_busy_timeout(handle.get(), 5000);
    reader = std::make_unique<SqliteReader>(std::move(handle));
  }
  // The check runs for every reader opened, so each connection the pool adds refuses a schema
  // version that RefuseVersion rejects.
  if (!CheckSchemaVersion(*reader, postgres, error)) return nullptr;
  return reader;
}

}  // namespace plovrecv
