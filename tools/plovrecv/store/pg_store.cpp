#include "plovrecv/store/pg_store.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "plovrecv/log.h"
#include "plovrecv/store/card_fields.h"
#include "plovrecv/store/schema.h"

namespace plovrecv {

namespace {

using Clock = std::chrono::steady_clock;

// A COMMIT sent before the deadline may take this much longer to answer
// (the call's own time-out allows for it); what has not answered by then is
// given up.
constexpr auto kCommitGrace = std::chrono::milliseconds(1500);
// The longest pause between two statements of a transaction before the
// server ends the session. The writer sends each statement as soon as the
// last one has answered, so a longer pause means the server stalled (or the
// network did) after answering: the transaction must then be rolled back
// before the writer gives up on COMMIT, so that a stalled server that goes
// on later never commits what its caller was told was not stored.
constexpr long long kMaxPauseMs = 1000;
static_assert(std::chrono::milliseconds(kMaxPauseMs) < kCommitGrace);

// Opens a transaction whose statements, lock waits and pauses between
// statements all end by deadline on the server's side too (0: no limit, for
// work that has no deadline).
std::string TransactionStart(Clock::time_point deadline, Clock::time_point now) {
  long long left = 0;
  if (deadline != Clock::time_point::max()) {
    left = deadline <= now
               ? 1
               : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    left = std::clamp<long long>(left, 1, std::numeric_limits<int32_t>::max());
  }
  std::string ms = std::to_string(left);
  std::string pause = std::to_string(left == 0 ? 0 : std::min(left, kMaxPauseMs));
  return "BEGIN; SET LOCAL statement_timeout = " + ms + "; SET LOCAL lock_timeout = " + ms +
         "; SET LOCAL idle_in_transaction_session_timeout = " + pause;
}

Clock::time_point Later(Clock::time_point t, Clock::duration by) {
  return t == Clock::time_point::max() ? t : t + by;
}

// Reconnecting is cheap and a caller may be waiting: the pause between
// tries stays short.
constexpr auto kMaxBackoff = std::chrono::seconds(1);
// How long a registration without a deadline is tried again on fresh
// connections before it is given up.
constexpr auto kNoDeadlineRetry = std::chrono::seconds(30);
// Any number, the same in every receiver: the lock that serialises set-up.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(7562837)";

}  // namespace

bool EnsurePostgresSchema(PGconn* conn, std::string& error) {
  if (!PgExec(conn, "BEGIN", error)) return false;
  auto fail = [&] {
    PgResult ignored(PQexec(conn, "ROLLBACK"));
    return false;
  };
  if (!PgExec(conn, kSchemaLock, error)) return fail();
  PgResult tables(PQexec(conn,
                         "SELECT to_regclass('registrations') IS NOT NULL, "
                         "to_regclass('schema_version') IS NOT NULL"));
  if (!tables || PQresultStatus(tables.get()) != PGRES_TUPLES_OK) {
    error = PgError(conn);
    return fail();
  }
  bool hasRegistrations = PQgetvalue(tables.get(), 0, 0)[0] == 't';
  bool hasVersion = PQgetvalue(tables.get(), 0, 1)[0] == 't';
  int version = hasRegistrations ? 1 : 0;
  if (hasVersion) {
    PgResult v(PQexec(conn, "SELECT MAX(version) FROM schema_version"));
    if (!v || PQresultStatus(v.get()) != PGRES_TUPLES_OK) {
      error = PgError(conn);
      return fail();
    }
    if (!PQgetisnull(v.get(), 0, 0)) version = std::atoi(PQgetvalue(v.get(), 0, 0));
  }
  error = RefuseVersion(version);
  if (!error.empty()) return fail();
  for (const std::string& step : SchemaSteps(Engine::kPostgres, version)) {
    if (!PgExec(conn, step, error)) return fail();
  }
  if (version > 0 && version < kSchemaVersion) {
    Log("database upgraded from schema version %d to %d", version, kSchemaVersion);
  }
  return PgExec(conn, "COMMIT", error) || fail();
}

std::unique_ptr<PgStore> PgStore::Open(const std::string& target, const StoreOptions& options,
                                       std::string& error) {
  std::unique_ptr<PgStore> store(new PgStore(target, options));
  store->conn_ = ConnectPostgres(target, error);
  if (!store->conn_ || !EnsurePostgresSchema(store->conn_.get(), error)) return nullptr;
  if (PQsetnonblocking(store->conn_.get(), 1) != 0) {
    error = PgError(store->conn_.get());
    return nullptr;
  }
  store->connected_ = true;
  store->writer_ = std::thread([s = store.get()] { s->Run(); });
  return store;
}

PgStore::~PgStore() {
  Stop();
}

void PgStore::Submit(StoredRegistration registration, Done done) {
  queue_.Submit(std::move(registration), std::move(done));
}

bool PgStore::Available() const {
  if (!connected_) return false;
  int64_t since = waiting_.load();
  if (since == 0) return true;
  auto waited = Clock::duration(Clock::now().time_since_epoch().count() - since);
  return waited < kNoAnswer;
}

void PgStore::Stop() {
  queue_.Stop();
  if (writer_.joinable()) writer_.join();
}

void PgStore::Lost(const std::string& why) {
  if (connected_.exchange(false)) Log("database connection lost: %s", why.c_str());
  conn_.reset();
  // The first try at once: often only this one connection is gone (its
  // backend ended or stalled) and a new one is had straight away.
  backoff_ = std::chrono::milliseconds(50);
  nextTry_ = Clock::now();
}

bool PgStore::Connect(Clock::time_point deadline) {
  std::string error;
  PgConn conn = ConnectPostgres(target_, error, deadline);
  if (conn && EnsurePostgresSchema(conn.get(), error) && PQsetnonblocking(conn.get(), 1) == 0) {
    conn_ = std::move(conn);
    backoff_ = std::chrono::milliseconds(100);
    if (!connected_.exchange(true)) Log("database connection back");
    return true;
  }
  backoff_ = std::min<std::chrono::milliseconds>(backoff_ * 2, kMaxBackoff);
  nextTry_ = Clock::now() + backoff_;
  return false;
}

void PgStore::Run() {
  StoreQueue::Batch batch;
  // Idle, the writer wakes now and then: to see whether the server closed
  // the connection meanwhile, or to make a lost one again.
  while (queue_.Take(batch, conn_ ? Clock::now() + kIdleCheck : nextTry_)) {
    if (!batch.empty()) {
      Store(batch);
      batch.clear();
    } else if (conn_) {
      if (PgClosedWhileIdle(conn_.get())) Lost(PgError(conn_.get()));
    } else if (Clock::now() >= nextTry_) {
      Connect(Clock::now() + std::chrono::seconds(kConnectTimeoutSeconds));
    }
  }
}

struct PgStore::Pending {
  StoreQueue::Item item;
  std::string key;           // the dedupe key: the order rows are taken in
  Clock::time_point giveUp;  // when trying again ends
  bool maybeStored = false;  // its COMMIT went out on a connection that then died
};

void PgStore::Store(StoreQueue::Batch& batch) {
  auto taken = Clock::now();
  std::vector<Pending> pending;
  for (auto& item : LiveItems(batch, taken)) {
    std::string key = DedupeKey(item.registration.customerCode, item.registration.file);
    auto giveUp = item.registration.deadline == Clock::time_point::max()
                      ? taken + kNoDeadlineRetry
                      : item.registration.deadline;
    pending.push_back(Pending{std::move(item), std::move(key), giveUp});
  }
  // Every receiver takes the rows of a batch in the same order, so that two
  // batches that share cards never each hold what the other waits for.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Pending& a, const Pending& b) { return a.key < b.key; });
  auto answer = [&](size_t i, const StoreOutcome& outcome) {
    pending[i].item.done(outcome);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
  };
  bool alone = false;  // one transaction per registration, after a batch failed
  while (!pending.empty()) {
    auto now = Clock::now();
    for (size_t i = pending.size(); i-- > 0;) {
      if (pending[i].giveUp > now) continue;
      Log("database: registration from %s given up: its caller stopped waiting",
          pending[i].item.registration.customerCode.c_str());
      answer(i, StoreOutcome{});
    }
    if (pending.empty()) return;
    auto earliest = Clock::time_point::max();
    for (const auto& p : pending) earliest = std::min(earliest, p.giveUp);
    if (!conn_ && !Connect(earliest)) {
      std::this_thread::sleep_until(std::min(nextTry_, earliest));
      continue;
    }
    // A COMMIT whose answer was lost may have gone through: such a
    // registration is looked up before it is stored again.
    bool lost = false;
    for (size_t i = pending.size(); i-- > 0 && !lost;) {
      if (!pending[i].maybeStored) continue;
      StoreOutcome outcome;
      switch (Recover(pending[i], outcome)) {
        case Attempt::kCommitted:
          answer(i, outcome);
          break;
        case Attempt::kLost:
          lost = true;
          break;
        default:
          pending[i].maybeStored = false;
      }
    }
    if (lost || pending.empty()) continue;
    size_t count = alone ? 1 : pending.size();
    std::vector<StoreOutcome> outcomes(count);
    std::string why;
    switch (Commit(pending, count, outcomes, why)) {
      case Attempt::kCommitted:
        for (size_t i = 0; i < count; ++i) pending[i].item.done(outcomes[i]);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
        break;
      case Attempt::kRefused:
        if (count > 1) {
          Log("database: %s; storing %zu registrations one by one", why.c_str(), count);
          alone = true;
        } else {
          Log("database: registration from %s not stored: %s",
              pending[0].item.registration.customerCode.c_str(), why.c_str());
          answer(0, StoreOutcome{});
        }
        break;
      case Attempt::kExpired:
      case Attempt::kLost:
        break;  // the expired are given up above, the others tried again
    }
  }
}

PgStore::Attempt PgStore::Commit(std::vector<Pending>& pending, size_t count,
                                 std::vector<StoreOutcome>& outcomes, std::string& why) {
  auto deadline = Clock::time_point::max();
  for (size_t i = 0; i < count; ++i) {
    deadline = std::min(deadline, pending[i].item.registration.deadline);
  }
  PGconn* conn = conn_.get();
  auto failed = [&](const PgOutcome& outcome, bool commitSent) {
    why = outcome.error;
    if (outcome.answer == PgAnswer::kFailed) {
      PgOutcome undo = RunStatement(conn, "ROLLBACK", Clock::now() + kCommitGrace, waiting_);
      if (undo.answer == PgAnswer::kOk) return Attempt::kRefused;
      why = undo.error;
    }
    // Dead or silent: the connection is closed, which rolls back whatever
    // did not reach COMMIT.
    for (size_t i = 0; i < count; ++i) pending[i].maybeStored = commitSent;
    Lost(why);
    return Attempt::kLost;
  };
  PgOutcome outcome =
      RunStatement(conn, TransactionStart(deadline, Clock::now()), deadline, waiting_);
  if (outcome.answer != PgAnswer::kOk) return failed(outcome, false);
  for (size_t i = 0; i < count; ++i) {
    if (!Insert(pending[i], deadline, outcomes[i], outcome)) return failed(outcome, false);
  }
  // The last look at the deadlines: a caller that stopped waiting never has
  // its registration stored.
  if (Clock::now() >= deadline) {
    PgOutcome undo = RunStatement(conn, "ROLLBACK", Clock::now() + kCommitGrace, waiting_);
    if (undo.answer != PgAnswer::kOk) Lost(undo.error);
    return Attempt::kExpired;
  }
  outcome = RunStatement(conn, "COMMIT", Later(deadline, kCommitGrace), waiting_);
  if (outcome.answer == PgAnswer::kOk) return Attempt::kCommitted;
  return failed(outcome, outcome.answer != PgAnswer::kFailed);
}

PgStore::Attempt PgStore::Recover(Pending& p, StoreOutcome& outcome) {
  const StoredRegistration& r = p.item.registration;
  PgParams params;
  params.Text(p.key);
  params.Text(r.receivedAt);
  static const std::string sql =
      "SELECT \"id\", \"receivedAt\" = $2 FROM registrations WHERE \"dedupeKey\" = $1 AND "
      "(\"receivedAt\" = $2 OR \"lastResentAt\" = $2)";
  PgOutcome answer;
  if (params.Send(conn_.get(), sql)) {
    answer = AwaitAnswer(conn_.get(), p.giveUp, waiting_);
  } else {
    answer.error = PgError(conn_.get());
  }
  if (answer.answer == PgAnswer::kFailed) return Attempt::kRefused;
  if (answer.answer != PgAnswer::kOk) {
    Lost(answer.error);
    return Attempt::kLost;
  }
  if (PQntuples(answer.last.get()) != 1) return Attempt::kRefused;
  outcome.id = std::atoll(PQgetvalue(answer.last.get(), 0, 0));
  outcome.resent = PQgetvalue(answer.last.get(), 0, 1)[0] != 't';
  outcome.stored = true;
  return Attempt::kCommitted;
}

bool PgStore::Insert(const Pending& p, Clock::time_point deadline, StoreOutcome& outcome,
                     PgOutcome& answer) {
  const StoredRegistration& r = p.item.registration;
  std::string windowStart = UtcTimeAgo(options_.dedupeWindow.count());
  static const std::string upsert = UpsertSql();
  CardFields card = SplitCardDataFile(r.file);
  PgParams params;
  params.Text(r.receivedAt);
  params.Text(ColumnText(r.customerCode));
  params.Text(std::to_string(r.protocolType));
  params.Text(std::to_string(r.blockSize));
  params.Text(ColumnText(r.version));
  params.Text(card.wellFormed ? "1" : "0");
  for (const auto& field : card.fields) {
    if (field) {
      params.Text(ColumnText(*field));
    } else {
      params.Null();
    }
  }
  params.Bytes(r.file);
  params.Text(Sha256Hex(r.file));
  params.Text(p.key);
  params.Text(windowStart);
  PGconn* conn = conn_.get();
  auto run = [&](const PgParams& what, const std::string& sql) {
    if (what.Send(conn, sql)) {
      answer = AwaitAnswer(conn, deadline, waiting_);
    } else {
      answer = PgOutcome{};
      answer.answer = PQstatus(conn) == CONNECTION_OK ? PgAnswer::kFailed : PgAnswer::kLost;
      answer.error = PgError(conn);
    }
    return answer.answer == PgAnswer::kOk;
  };
  // Twice at most: a key held by a row from before the window is freed, and
  // the registration inserted as a new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!run(params, upsert)) return false;
    if (PQntuples(answer.last.get()) == 1) {
      outcome.id = std::atoll(PQgetvalue(answer.last.get(), 0, 0));
      outcome.resent = std::atoi(PQgetvalue(answer.last.get(), 0, 1)) > 0;
      outcome.stored = true;
      return true;
    }
    PgParams expire;
    expire.Text(p.key);
    expire.Text(windowStart);
    if (!run(expire, ExpireKeySql())) return false;
  }
  answer.answer = PgAnswer::kFailed;
  answer.error = "the dedupe key stayed taken";
  return false;
}

}  // namespace plovrecv
