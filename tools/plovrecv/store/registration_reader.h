#pragma once
// Read-only access to the registrations on either engine, for the export and
// for anything else that reads them. Rows are streamed: one at a time, never
// the whole result in memory.
//
// Queries name columns quoted ("customerCode") so that PostgreSQL keeps their
// case, and take parameters as $1, $2, ... in order of first use; values are
// passed as text. Every value comes back as its bytes: text as UTF-8, numbers
// in decimal, rawFile exactly as stored, NULL as nullopt.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plovrecv {

struct QueryRow {
  const std::vector<std::string>* columns = nullptr;
  std::vector<std::optional<std::string_view>> values;
};

class RegistrationReader {
 public:
  // Return false to stop reading.
  using RowHandler = std::function<bool(const QueryRow& row)>;

  // db as for the receiver: an SQLite path or a postgresql:// URI. The SQLite
  // file must exist; nothing is created.
  static std::unique_ptr<RegistrationReader> Open(const std::string& db, std::string& error);
  virtual ~RegistrationReader() = default;

  virtual bool Query(const std::string& sql, const std::vector<std::string>& params,
                     const RowHandler& row, std::string& error) = 0;
};

}  // namespace plovrecv
