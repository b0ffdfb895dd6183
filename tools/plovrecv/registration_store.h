#pragma once
// The registrations database: one row per registration, written by one
// writer thread. Registrations that arrive together are committed together
// (one fsync for the lot); each is one INSERT, so none is ever stored in part.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sqlite_handle.h"

namespace plovrecv {

struct StoredRegistration {
  std::string receivedAt;    // ISO 8601, UTC
  std::string customerCode;  // as sent (CP437)
  int protocolType = 0;
  int blockSize = 0;
  std::string version;  // as sent (CP437)
  std::string file;     // the card data file as sent
};

class RegistrationStore {
 public:
  // Called on the writer thread once the registration is committed (true,
  // with its row id) or has failed to be (false).
  using Done = std::function<void(bool stored, int64_t id)>;

  // Opens or creates the database and starts the writer; nullptr and error
  // when that fails.
  static std::unique_ptr<RegistrationStore> Open(const std::string& path, std::string& error);
  ~RegistrationStore();
  RegistrationStore(const RegistrationStore&) = delete;
  RegistrationStore& operator=(const RegistrationStore&) = delete;

  void Submit(StoredRegistration registration, Done done);

  // Stores what is queued, then ends the writer.
  void Stop();

 private:
  struct Item {
    StoredRegistration registration;
    Done done;
  };

  RegistrationStore() = default;
  void Run();
  void CommitBatch(std::deque<Item>& batch);
  bool Insert(const StoredRegistration& registration, int64_t& id);

  SqliteDb db_;
  Statement insert_;
  Statement begin_;
  Statement commit_;
  Statement rollback_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

// Creates the table when it is missing. Shared with the export's checks.
bool EnsureSchema(sqlite3* db, std::string& error);

}  // namespace plovrecv
