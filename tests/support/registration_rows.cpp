/*
 * Reads the registrations table of a SQLite database, opened read-only, into strings ordered by
 * id, with column names kept so that cells can be found by name. Every cell is taken as blob
 * bytes, so text keeps its exact bytes, integers and reals come back in their text form, and NULL
 * becomes "<null>".
 */
#include "support/registration_rows.h"

#include <sqlite3.h>

namespace testing_pc {

std::string Rows::Get(size_t row, const std::string& column) const {
  for (size_t c = 0; c < columns.size(); ++c) {
    // row must be below values.size(); Get does not check it.
    if (columns[c] == column) return values[row][c];
  }
  return "<no column " + column + ">";
}

Rows ReadRows(const std::string& dbPath) {
  Rows rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // Closing here frees the handle sqlite3_open_v2 may have made even on failure.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* select = nullptr;
  // If the statement cannot be prepared, for example because there is no such table, both columns
  // and values stay empty.
  if (sqlite3_prepare_v2(db, "SELECT * FROM registrations ORDER BY id", -1, &select, nullptr) ==
      SQLITE_OK) {
    for (int c = 0; c < sqlite3_column_count(select); ++c) {
      rows.columns.push_back(sqlite3_column_name(select, c));
    }
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(select); ++c) {
        // The blob is fetched before its length, which is the order SQLite asks for so that the
        // length matches the bytes returned.
        const void* bytes = sqlite3_column_blob(select, c);
        row.push_back(sqlite3_column_type(select, c) == SQLITE_NULL
                          ? "<null>"
                          : std::string(static_cast<const char*>(bytes),
                                        static_cast<size_t>(sqlite3_column_bytes(select, c))));
      }
      rows.values.push_back(row);
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
}

}  // namespace testing_pc
