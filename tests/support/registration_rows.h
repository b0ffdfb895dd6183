#pragma once
// The registrations table of a plovrecv SQLite database, read back as text.

#include <string>
#include <vector>

namespace testing_pc {

// The rows of the registrations table as text, columns by name.
struct Rows {
  std::vector<std::vector<std::string>> values;
  std::vector<std::string> columns;
  // The value, "<null>" for NULL, or "<no column NAME>".
  std::string Get(size_t row, const std::string& column) const;
};

// Every row, by id; no rows when the database cannot be read.
Rows ReadRows(const std::string& dbPath);

}  // namespace testing_pc
