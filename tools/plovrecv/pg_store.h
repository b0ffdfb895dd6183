#pragma once
// The shared engine: PostgreSQL through libpq, one connection per receiver
// written by one writer thread. Registrations that arrive together are
// committed together; a lost connection fails what was in flight (the calls
// get NAK) and is made again with back-off, logged once per outage.

#include <atomic>
#include <thread>

#include "pg_handle.h"
#include "registration_store.h"
#include "store_queue.h"

namespace plovrecv {

class PgStore : public RegistrationStore {
 public:
  static std::unique_ptr<PgStore> Open(const std::string& uri, const StoreOptions& options,
                                       std::string& error);
  ~PgStore() override;

  void Submit(StoredRegistration registration, Done done) override;
  bool Available() const override { return connected_; }
  void Stop() override;

 private:
  PgStore(const std::string& uri, const StoreOptions& options) : uri_(uri), options_(options) {}
  void Run();
  void CommitBatch(StoreQueue::Batch& batch);
  bool Insert(const StoredRegistration& registration, StoreOutcome& outcome);
  bool Reconnect();
  void Lost(const std::string& why);

  std::string uri_;
  StoreOptions options_;
  PgConn conn_;
  std::atomic<bool> connected_{false};
  std::chrono::milliseconds backoff_{100};
  std::chrono::steady_clock::time_point nextTry_;
  StoreQueue queue_;
  std::thread writer_;
};

// Creates the schema or brings it up to date; refuses a newer one. Several
// receivers starting at once take turns.
bool EnsurePostgresSchema(PGconn* conn, std::string& error);

}  // namespace plovrecv
