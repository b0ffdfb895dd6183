#include "pg_store.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "card_fields.h"
#include "log.h"
#include "schema.h"

namespace plovrecv {

namespace {

// The statement time-out for work due at deadline: the milliseconds left (at
// least 1), or none at all for work that has no deadline.
std::string StatementTimeout(std::chrono::steady_clock::time_point deadline,
                             std::chrono::steady_clock::time_point now) {
  long long left = 0;
  if (deadline != std::chrono::steady_clock::time_point::max()) {
    left = deadline <= now
               ? 1
               : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    left = std::clamp<long long>(left, 1, std::numeric_limits<int32_t>::max());
  }
  return "SET LOCAL statement_timeout = " + std::to_string(left);
}

constexpr auto kMaxBackoff = std::chrono::seconds(5);
// Any number, the same in every receiver: the lock that serialises set-up.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(7562837)";

bool Command(PGconn* conn, const char* sql) {
  PgResult result(PQexec(conn, sql));
  return result && PQresultStatus(result.get()) == PGRES_COMMAND_OK;
}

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

std::unique_ptr<PgStore> PgStore::Open(const std::string& uri, const StoreOptions& options,
                                       std::string& error) {
  std::unique_ptr<PgStore> store(new PgStore(uri, options));
  store->conn_ = ConnectPostgres(uri, error);
  if (!store->conn_ || !EnsurePostgresSchema(store->conn_.get(), error)) return nullptr;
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

void PgStore::Stop() {
  queue_.Stop();
  if (writer_.joinable()) writer_.join();
}

void PgStore::Lost(const std::string& why) {
  if (connected_.exchange(false)) Log("database connection lost: %s", why.c_str());
  conn_.reset();
  backoff_ = std::chrono::milliseconds(100);
  nextTry_ = std::chrono::steady_clock::now() + backoff_;
}

bool PgStore::Reconnect() {
  std::string error;
  PgConn conn = ConnectPostgres(uri_, error);
  if (conn && EnsurePostgresSchema(conn.get(), error)) {
    conn_ = std::move(conn);
    connected_ = true;
    Log("database connection back");
    return true;
  }
  backoff_ = std::min<std::chrono::milliseconds>(backoff_ * 2, kMaxBackoff);
  nextTry_ = std::chrono::steady_clock::now() + backoff_;
  return false;
}

void PgStore::Run() {
  StoreQueue::Batch batch;
  // Away, the writer wakes when the back-off says to try again; what
  // arrives meanwhile is refused at once rather than left to wait.
  while (queue_.Take(batch, connected_ ? StoreQueue::Clock::time_point::max() : nextTry_)) {
    if (!connected_ && std::chrono::steady_clock::now() >= nextTry_) Reconnect();
    if (!connected_) {
      for (auto& item : batch) item.done(StoreOutcome{});
    } else if (!batch.empty()) {
      CommitBatch(batch);
    }
    batch.clear();
  }
}

void PgStore::CommitBatch(StoreQueue::Batch& batch) {
  auto now = std::chrono::steady_clock::now();
  StoreQueue::Batch live = LiveItems(batch, now);
  if (live.empty()) return;
  auto waitUntil = std::chrono::steady_clock::time_point::max();
  for (const auto& item : live) waitUntil = std::min(waitUntil, item.registration.deadline);
  PGconn* conn = conn_.get();
  // A lock held by someone else, or a stalled server, is waited for only as
  // long as the callers of the batch wait for their answer.
  std::string timeout = StatementTimeout(waitUntil, now);
  std::vector<StoreOutcome> outcomes(live.size());
  bool ok = Command(conn, "BEGIN") && Command(conn, timeout.c_str());
  for (size_t i = 0; ok && i < live.size(); ++i) ok = Insert(live[i].registration, outcomes[i]);
  if (ok) ok = Command(conn, "COMMIT");
  if (ok) {
    for (size_t i = 0; i < live.size(); ++i) live[i].done(outcomes[i]);
    return;
  }
  std::string why = PgError(conn);
  if (PQstatus(conn) != CONNECTION_OK) {
    // A COMMIT whose answer was lost may have gone through: the card's
    // re-send is then recognised as the same registration.
    Lost(why);
    for (auto& item : live) item.done(StoreOutcome{});
    return;
  }
  Command(conn, "ROLLBACK");
  Log("database: %s; storing %zu registrations one by one", why.c_str(), live.size());
  for (auto& item : live) {
    StoreOutcome outcome;
    auto moment = std::chrono::steady_clock::now();
    bool waiting = item.registration.deadline > moment;
    timeout = StatementTimeout(item.registration.deadline, moment);
    bool stored = waiting && PQstatus(conn) == CONNECTION_OK && Command(conn, "BEGIN") &&
                  Command(conn, timeout.c_str()) && Insert(item.registration, outcome) &&
                  Command(conn, "COMMIT");
    if (!stored) {
      Log("database: registration from %s not stored: %s", item.registration.customerCode.c_str(),
          waiting ? PgError(conn).c_str() : "its caller stopped waiting");
      if (PQstatus(conn) == CONNECTION_OK) Command(conn, "ROLLBACK");
      outcome = StoreOutcome{};
    }
    item.done(outcome);
  }
  if (PQstatus(conn) != CONNECTION_OK) Lost(PgError(conn));
}

bool PgStore::Insert(const StoredRegistration& r, StoreOutcome& outcome) {
  std::string key = DedupeKey(r.customerCode, r.file);
  std::string windowStart = UtcTimeAgo(options_.dedupeWindow.count());
  static const std::string upsert = UpsertSql();
  CardFields card = SplitCardDataFile(r.file);
  PgParams p;
  p.Text(r.receivedAt);
  p.Text(ColumnText(r.customerCode));
  p.Text(std::to_string(r.protocolType));
  p.Text(std::to_string(r.blockSize));
  p.Text(ColumnText(r.version));
  p.Text(card.wellFormed ? "1" : "0");
  for (const auto& field : card.fields) {
    if (field) {
      p.Text(ColumnText(*field));
    } else {
      p.Null();
    }
  }
  p.Bytes(r.file);
  p.Text(Sha256Hex(r.file));
  p.Text(key);
  p.Text(windowStart);
  // Twice at most: a key held by a row from before the window is freed, and
  // the registration inserted as a new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    PgResult result = p.Run(conn_.get(), upsert);
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK) return false;
    if (PQntuples(result.get()) == 1) {
      outcome.id = std::atoll(PQgetvalue(result.get(), 0, 0));
      outcome.resent = std::atoi(PQgetvalue(result.get(), 0, 1)) > 0;
      outcome.stored = true;
      return true;
    }
    PgParams expire;
    expire.Text(key);
    expire.Text(windowStart);
    PgResult expired = expire.Run(conn_.get(), ExpireKeySql());
    if (!expired || PQresultStatus(expired.get()) != PGRES_COMMAND_OK) return false;
  }
  return false;
}

}  // namespace plovrecv
