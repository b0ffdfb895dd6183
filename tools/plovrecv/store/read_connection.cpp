/*
 * Gives ResultRow its integer and text readings on top of Value, and keeps ReadPool's idle
 * connections. Acquire reuses the most recently returned connection or opens a new one. Each Lease
 * gives its connection back through Return when it is destroyed, and Return drops any beyond
 * eight.
 */
#include "plovrecv/store/read_connection.h"

#include <charconv>

namespace plovrecv {

namespace {
constexpr size_t kMaxIdleConnections = 8;
}

int64_t ResultRow::Integer(int column) const {
  auto value = Value(column);
  int64_t number = 0;
  // A NULL or missing value reads as 0, and so does text that does not start with digits; for
  // "12abc" from_chars stops at the letter and gives 12.
  if (value) std::from_chars(value->data(), value->data() + value->size(), number);
  return number;
}

std::string ResultRow::Text(int column) const {
  auto value = Value(column);
  return value ? std::string(*value) : std::string();
}

std::unique_ptr<ReadPool::Lease> ReadPool::Acquire(std::string& error) {
  std::unique_ptr<ReadConnection> connection;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      connection = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  // The connection is opened outside the lock, so a slow connect holds up no other thread.
  if (!connection) connection = OpenReadConnection(target_, error);
  if (!connection) return nullptr;
  return std::make_unique<Lease>(*this, std::move(connection));
}

void ReadPool::Return(std::unique_ptr<ReadConnection> connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < kMaxIdleConnections) idle_.push_back(std::move(connection));
}

}  // namespace plovrecv
