/*
 * Lends RegistrationReader connections to the page's worker threads. Acquire takes the most
 * recently returned idle one under the mutex or else opens a new one. Return keeps at most eight
 * and drops the rest.
 */
#include "plovrecv/store/read_pool.h"

namespace plovrecv {

namespace {
constexpr size_t kMaxIdleConnections = 8;
}

std::unique_ptr<ReadPool::Lease> ReadPool::Acquire(std::string& error) {
  std::unique_ptr<RegistrationReader> reader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      reader = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  if (!reader) reader = RegistrationReader::Open(target_, error);
  if (!reader) return nullptr;
  return std::make_unique<Lease>(*this, std::move(reader));
}

void ReadPool::Return(std::unique_ptr<RegistrationReader> reader) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < kMaxIdleConnections) idle_.push_back(std::move(reader));
}

}  // namespace plovrecv
