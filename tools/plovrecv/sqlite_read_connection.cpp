// The read-only connection on an SQLite file: opened read-only and with
// query_only set, so that no statement the page runs can change the file.

#include <set>
#include <string_view>

#include "read_connection.h"
#include "sqlite_handle.h"

namespace plovrecv {

namespace {

// Reads from the statement's current row, so its values are valid only inside onRow, while that
// row is current.
class SqliteRow : public ResultRow {
 public:
  explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) {}
  std::optional<std::string_view> Value(int column) const override {
    // SQL NULL becomes nullopt, which is kept apart from an empty value (an empty view).
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    // Every column is read as a blob, so a number comes back as its text bytes. The size is taken
    // after the blob so that it measures that same converted value.
    const void* bytes = sqlite3_column_blob(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    // A zero-length value can give a null pointer; that is an empty value, not NULL.
    if (bytes == nullptr) return std::string_view();
    return std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(size));
  }

 private:
  sqlite3_stmt* statement_;
};

class SqliteReadConnection : public ReadConnection {
 public:
  explicit SqliteReadConnection(SqliteDb db) : db_(std::move(db)) {}

  bool Query(const std::string& sql, const std::vector<SqlParam>& params, const RowHandler& onRow,
             std::string& error) override {
    Statement statement = Prepare(db_.get(), sql, error);
    if (!statement) return false;
    sqlite3_stmt* s = statement.get();
    for (size_t i = 0; i < params.size(); ++i) {
      // Parameter i is bound by name as $1, $2 and so on, so a statement may use any subset of
      // them in any order.
      std::string name = "$" + std::to_string(i + 1);
      int index = sqlite3_bind_parameter_index(s, name.c_str());
      if (index == 0) continue;  // not used by this statement
      const SqlParam& p = params[i];
      // A param with number set is bound as an integer, otherwise as text. SQLITE_TRANSIENT makes
      // SQLite copy the text, so p.text need not outlive the step.
      int rc = p.number ? sqlite3_bind_int64(s, index, *p.number)
                        : sqlite3_bind_text(s, index, p.text.data(),
                                            static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
      if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db_.get());
        return false;
      }
    }
    SqliteRow row(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) onRow(row);
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(db_.get());
      return false;
    }
    return true;
  }

  bool HasColumn(const std::string& column) override {
    // The column list is read once and cached. A failed read leaves columnsRead_ false, so the
    // next call tries again; until then every column counts as missing.
    if (!columnsRead_) {
      std::string error;
      columnsRead_ = Query(
          "SELECT name FROM pragma_table_info('registrations')", {},
          [&](const ResultRow& row) { columns_.insert(row.Text(0)); }, error);
    }
    return columns_.count(column) > 0;
  }

 private:
  SqliteDb db_;
  bool columnsRead_ = false;
  std::set<std::string> columns_;
};

}  // namespace

std::unique_ptr<ReadConnection> OpenSqliteReadConnection(const std::string& path,
                                                         std::string& error) {
  SqliteDb db = OpenDatabase(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, error);
  if (!db) return nullptr;
  // Waits up to 2 s for a lock held by another connection rather than failing at once as busy.
  sqlite3_busy_timeout(db.get(), 2000);
  if (!Exec(db.get(), "PRAGMA query_only=1", error)) return nullptr;
  return std::make_unique<SqliteReadConnection>(std::move(db));
}

std::unique_ptr<ReadConnection> OpenReadConnection(const std::string& target, std::string& error) {
  // Every target given here is opened as an SQLite file.
  return OpenSqliteReadConnection(target, error);
}

}  // namespace plovrecv
