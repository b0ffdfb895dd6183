#pragma once
// Read-only access to the registrations on either engine, for the export, the
// page and anything else that reads them. Rows are streamed: one at a time,
// never the whole result in memory. SQLite is opened read-only, PostgreSQL in
// read-only transactions.
//
// Queries name columns quoted ("customerCode") so that PostgreSQL keeps their
// case, and take parameters as $1, $2, ... in order of first use. Every value
// comes back as its bytes: text as UTF-8, numbers in decimal, rawFile exactly
// as stored, NULL as nullopt.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plovrecv {

// A query parameter: text, or an integer bound as one.
struct SqlParam {
  std::string text;
  std::optional<int64_t> number;  // bound as an integer when set
  static SqlParam Text(std::string value) { return SqlParam{std::move(value), std::nullopt}; }
  static SqlParam Integer(int64_t value) { return SqlParam{std::to_string(value), value}; }
};

struct QueryRow {
  const std::vector<std::string>* columns = nullptr;
  std::vector<std::optional<std::string_view>> values;

  // The column's value (blobs as their bytes); nullopt for NULL or a column
  // the row does not have.
  std::optional<std::string_view> Value(int column) const;
  int64_t Integer(int column) const;   // 0 for NULL or what is no number
  std::string Text(int column) const;  // "" for NULL
};

class RegistrationReader {
 public:
  // Return false to stop reading.
  using RowHandler = std::function<bool(const QueryRow& row)>;

  // db as for the receiver: an SQLite path or a postgresql:// URI. The SQLite
  // file must exist; nothing is created.
  static std::unique_ptr<RegistrationReader> Open(const std::string& db, std::string& error);
  virtual ~RegistrationReader() = default;

  // Runs one statement; row is called for every row until it returns false.
  // False and error when the statement fails.
  virtual bool Query(const std::string& sql, const std::vector<SqlParam>& params,
                     const RowHandler& row, std::string& error) = 0;

  // Whether the registrations table has this column (older databases lack
  // the newer ones); asked of the database once per column.
  bool HasColumn(const std::string& column);

 private:
  std::map<std::string, bool> columns_;
};

}  // namespace plovrecv
