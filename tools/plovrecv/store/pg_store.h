#pragma once
// The shared engine: PostgreSQL through libpq, one connection per receiver
// written by one writer thread. Registrations that arrive together are
// committed together, their rows taken in the order of their dedupe keys so
// that two receivers never wait on each other in a circle.
//
// Nothing is committed after its caller stopped waiting: every statement of
// a transaction is bounded by the earliest deadline of its registrations
// (statement, lock and idle-in-transaction time-outs on the server, and the
// writer's own wait for the answer), and the deadlines are checked again
// right before COMMIT. A server that does not answer in time is left: its
// connection is closed, so that what it held is rolled back.
//
// A connection that dies is replaced: what was being stored is tried again
// on a fresh connection within its own deadline before any caller gets NAK.
// An idle connection is watched, so that a server restart is noticed (and
// logged) when it happens rather than by the next caller. While there is no
// connection, or the server has not answered for kNoAnswer, the store counts
// as unavailable and new calls are refused.

#include <atomic>
#include <thread>
#include <vector>

#include "plovrecv/store/pg_handle.h"
#include "plovrecv/store/pg_statement.h"
#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/store_queue.h"

namespace plovrecv {

class PgStore : public RegistrationStore {
 public:
  static constexpr auto kNoAnswer = std::chrono::seconds(2);
  // How often an idle connection is looked at.
  static constexpr auto kIdleCheck = std::chrono::seconds(1);

  static std::unique_ptr<PgStore> Open(const std::string& target, const StoreOptions& options,
                                       std::string& error);
  ~PgStore() override;

  void Submit(StoredRegistration registration, Done done) override;
  bool Available() const override;
  void Stop() override;

 private:
  struct Pending;
  enum class Attempt { kCommitted, kRefused, kExpired, kLost };

  PgStore(const std::string& target, const StoreOptions& options)
      : target_(target), options_(options) {}
  void Run();
  void Store(StoreQueue::Batch& batch);
  // Stores the first count registrations of pending in one transaction.
  Attempt Commit(std::vector<Pending>& pending, size_t count, std::vector<StoreOutcome>& outcomes,
                 std::string& why);
  bool Insert(const Pending& pending, std::chrono::steady_clock::time_point deadline,
              StoreOutcome& outcome, PgOutcome& answer);
  // Looks up a registration whose COMMIT may have gone through: kCommitted
  // (outcome set) when it did, kRefused when it did not, kLost.
  Attempt Recover(Pending& pending, StoreOutcome& outcome);
  bool Connect(std::chrono::steady_clock::time_point deadline);
  void Lost(const std::string& why);

  std::string target_;
  StoreOptions options_;
  PgConn conn_;
  std::atomic<bool> connected_{false};
  PgWaitMark waiting_{0};
  std::chrono::milliseconds backoff_{100};
  std::chrono::steady_clock::time_point nextTry_;
  StoreQueue queue_;
  std::thread writer_;
};

// Creates the schema or brings it up to date; refuses a newer one. Several
// receivers starting at once take turns.
bool EnsurePostgresSchema(PGconn* conn, std::string& error);

}  // namespace plovrecv
