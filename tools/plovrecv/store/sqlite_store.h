#pragma once
// The embedded engine: an SQLite file written by one writer thread.
// Registrations that arrive together are committed together (one fsync for
// the lot); each is one statement, so none is ever stored in part.

#include <thread>

#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/sqlite_handle.h"
#include "plovrecv/store/store_queue.h"

namespace plovrecv {

class SqliteStore : public RegistrationStore {
 public:
  static std::unique_ptr<SqliteStore> Open(const std::string& path, const StoreOptions& options,
                                           std::string& error);
  ~SqliteStore() override;

  void Submit(StoredRegistration registration, Done done) override;
  void Stop() override;

 private:
  explicit SqliteStore(const StoreOptions& options) : options_(options) {}
  void Run();
  void CommitBatch(StoreQueue::Batch& batch);
  bool Insert(const StoredRegistration& registration, StoreOutcome& outcome);
  static int Busy(void* self, int tries);

  StoreOptions options_;
  SqliteDb db_;
  Statement upsert_;
  Statement expire_;
  Statement begin_;
  Statement commit_;
  Statement rollback_;
  // The earliest deadline of what is being committed: waiting for a lock
  // held by another writer stops there.
  std::chrono::steady_clock::time_point waitUntil_;
  StoreQueue queue_;
  std::thread writer_;
};

// Creates the schema or brings it up to date; refuses a newer one.
bool EnsureSqliteSchema(sqlite3* db, std::string& error);

}  // namespace plovrecv
