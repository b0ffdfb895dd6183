/*
 * Wraps SQLite's C calls so that each failure becomes an error string and each success an owning
 * handle; a failed open or prepare hands back an empty handle, leaving the caller nothing to
 * close.
 */
#include "plovrecv/store/sqlite_handle.h"

namespace plovrecv {

SqliteDb OpenDatabase(const std::string& path, int flags, std::string& error) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // The handle is taken before checking rc because sqlite3_open_v2 can allocate a connection even
  // when it fails, and the reset below closes it.
  SqliteDb db(raw);
  if (rc != SQLITE_OK) {
    error = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    db.reset();
  }
  return db;
}

bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message != nullptr ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

Statement Prepare(sqlite3* db, const std::string& sql, std::string& error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    sqlite3_finalize(raw);
    return Statement();
  }
  return Statement(raw);
}

}  // namespace plovrecv
