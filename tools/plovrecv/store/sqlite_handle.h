#pragma once
// Owning handles for SQLite connections and statements.

#include <sqlite3.h>

#include <memory>
#include <string>

namespace plovrecv {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Opens path with the given sqlite3_open_v2 flags; on failure error says why.
SqliteDb OpenDatabase(const std::string& path, int flags, std::string& error);

// Runs SQL text without parameters; false and error on failure.
bool Exec(sqlite3* db, const char* sql, std::string& error);

Statement Prepare(sqlite3* db, const std::string& sql, std::string& error);

}  // namespace plovrecv
