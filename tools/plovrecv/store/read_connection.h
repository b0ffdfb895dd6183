#pragma once
// A read-only connection to the registrations database, as the page's
// queries need it: SQL text with numbered parameters ($1, $2, ...) that every
// engine understands, rows handed over column by column as text.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plovrecv {

struct SqlParam {
  std::string text;
  std::optional<int64_t> number;  // bound as an integer when set
  static SqlParam Text(std::string value) { return SqlParam{std::move(value), std::nullopt}; }
  static SqlParam Integer(int64_t value) { return SqlParam{std::to_string(value), value}; }
};

class ResultRow {
 public:
  virtual ~ResultRow() = default;
  // The column's value as text (blobs as their bytes); nullopt for NULL.
  virtual std::optional<std::string_view> Value(int column) const = 0;
  int64_t Integer(int column) const;
  std::string Text(int column) const;  // "" for NULL
};

class ReadConnection {
 public:
  virtual ~ReadConnection() = default;
  using RowHandler = std::function<void(const ResultRow&)>;
  // Runs one statement; onRow is called for every row. False and error when
  // the statement fails.
  virtual bool Query(const std::string& sql, const std::vector<SqlParam>& params,
                     const RowHandler& onRow, std::string& error) = 0;
  // Whether the registrations table has this column (older databases lack
  // the newer ones).
  virtual bool HasColumn(const std::string& column) = 0;
};

// Opens a read-only connection to the database named by target (a file path
// for SQLite); nullptr and error when that fails.
std::unique_ptr<ReadConnection> OpenReadConnection(const std::string& target, std::string& error);

// A few read-only connections shared by the page's worker threads.
class ReadPool {
 public:
  explicit ReadPool(std::string target) : target_(std::move(target)) {}

  class Lease {
   public:
    Lease(ReadPool& pool, std::unique_ptr<ReadConnection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    ~Lease() { pool_.Return(std::move(connection_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ReadConnection* operator->() { return connection_.get(); }
    ReadConnection& operator*() { return *connection_; }

   private:
    ReadPool& pool_;
    std::unique_ptr<ReadConnection> connection_;
  };

  // A connection for one request: an idle one, or a new one. nullptr and
  // error when none can be opened.
  std::unique_ptr<Lease> Acquire(std::string& error);

 private:
  void Return(std::unique_ptr<ReadConnection> connection);

  std::string target_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<ReadConnection>> idle_;
};

}  // namespace plovrecv
