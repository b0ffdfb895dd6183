// The page's read-only connections on the engines' common reader: SQLite
// opened read-only, PostgreSQL in read-only transactions.

#include <map>

#include "plovrecv/store/read_connection.h"
#include "plovrecv/store/registration_reader.h"

namespace plovrecv {

namespace {

// Holds only a reference to the reader's row, so it is valid only during the one onRow call that
// wraps it.
class ReaderRow : public ResultRow {
 public:
  explicit ReaderRow(const QueryRow& row) : row_(row) {}
  std::optional<std::string_view> Value(int column) const override {
    auto index = static_cast<size_t>(column);
    // A negative column becomes a huge size_t once cast, so it reads as NULL just like a column
    // past the end.
    return index < row_.values.size() ? row_.values[index] : std::nullopt;
  }

 private:
  const QueryRow& row_;
};

class ReaderConnection : public ReadConnection {
 public:
  explicit ReaderConnection(std::unique_ptr<RegistrationReader> reader)
      : reader_(std::move(reader)) {}

  bool Query(const std::string& sql, const std::vector<SqlParam>& params, const RowHandler& onRow,
             std::string& error) override {
    std::vector<std::string> texts;
    texts.reserve(params.size());
    // Only the text of each parameter is passed on, so one made with SqlParam::Integer goes as its
    // decimal digits.
    for (const auto& p : params) texts.push_back(p.text);
    return reader_->Query(
        sql, texts,
        [&](const QueryRow& row) {
          onRow(ReaderRow(row));
          // Always true: every row is read, and onRow has no way to stop the query early.
          return true;
        },
        error);
  }

  bool HasColumn(const std::string& column) override {
    auto known = columns_.find(column);
    if (known != columns_.end()) return known->second;
    // A qualified name, so that SQLite does not take an unknown one for a
    // string literal.
    std::string error;
    bool found = reader_->Query(
        "SELECT registrations.\"" + column + "\" FROM registrations WHERE 1 = 0", {},
        [](const QueryRow&) { return true; }, error);
    // Both answers are cached, so each name is asked once per connection. A query that fails for
    // any reason, the connection's own failure included, is remembered as the column being absent.
    columns_[column] = found;
    return found;
  }

 private:
  std::unique_ptr<RegistrationReader> reader_;
  std::map<std::string, bool> columns_;
};

}  // namespace

// Failures to open the reader, its schema check among them, come back as nullptr with error set.
std::unique_ptr<ReadConnection> OpenReadConnection(const std::string& target, std::string& error) {
  auto reader = RegistrationReader::Open(target, error);
  if (!reader) return nullptr;
  return std::make_unique<ReaderConnection>(std::move(reader));
}

}  // namespace plovrecv
