#include "plovrecv/store/sqlite_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "plovrecv/log.h"
#include "plovrecv/store/card_fields.h"
#include "plovrecv/store/schema.h"

namespace plovrecv {

namespace {

bool BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

bool StepDone(sqlite3_stmt* statement) {
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

bool HasTable(sqlite3* db, const char* name, bool& has, std::string& error) {
  Statement s = Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", error);
  if (!s) return false;
  sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
  int rc = sqlite3_step(s.get());
  has = rc == SQLITE_ROW;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

// A new database file is made readable by its owner alone: it holds names
// and addresses. SQLite gives its -wal and -shm files the same mode. A file
// that exists is left as it is.
void CreatePrivate(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

}  // namespace

bool EnsureSqliteSchema(sqlite3* db, std::string& error) {
  if (!Exec(db, "BEGIN IMMEDIATE", error)) return false;
  auto fail = [&] {
    std::string ignored;
    Exec(db, "ROLLBACK", ignored);
    return false;
  };
  bool hasRegistrations = false, hasVersion = false;
  if (!HasTable(db, "registrations", hasRegistrations, error) ||
      !HasTable(db, "schema_version", hasVersion, error)) {
    return fail();
  }
  int version = hasRegistrations ? 1 : 0;
  if (hasVersion) {
    Statement s = Prepare(db, "SELECT MAX(version) FROM schema_version", error);
    if (!s) return fail();
    if (sqlite3_step(s.get()) == SQLITE_ROW) version = sqlite3_column_int(s.get(), 0);
  }
  error = RefuseVersion(version);
  if (!error.empty()) return fail();
  for (const std::string& step : SchemaSteps(Engine::kSqlite, version)) {
    if (!Exec(db, step.c_str(), error)) return fail();
  }
  if (version > 0 && version < kSchemaVersion) {
    Log("database upgraded from schema version %d to %d", version, kSchemaVersion);
  }
  return Exec(db, "COMMIT", error) || fail();
}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, const StoreOptions& options,
                                               std::string& error) {
  std::unique_ptr<SqliteStore> store(new SqliteStore(options));
  CreatePrivate(path);
  store->db_ = OpenDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
  sqlite3* db = store->db_.get();
  if (db == nullptr) return nullptr;
  sqlite3_busy_timeout(db, 5000);
  // WAL lets the export read while calls come in; FULL makes a commit durable
  // before its registration is acknowledged.
  if (!Exec(db, "PRAGMA journal_mode=WAL", error) || !Exec(db, "PRAGMA synchronous=FULL", error) ||
      !EnsureSqliteSchema(db, error)) {
    return nullptr;
  }
  // From here on a lock held by someone else is waited for only as long as
  // the callers of the batch wait for their answer.
  sqlite3_busy_handler(db, &SqliteStore::Busy, store.get());
  store->upsert_ = Prepare(db, UpsertSql(), error);
  store->expire_ = Prepare(db, ExpireKeySql(), error);
  store->begin_ = Prepare(db, "BEGIN IMMEDIATE", error);
  store->commit_ = Prepare(db, "COMMIT", error);
  store->rollback_ = Prepare(db, "ROLLBACK", error);
  if (!store->upsert_ || !store->expire_ || !store->begin_ || !store->commit_ ||
      !store->rollback_) {
    return nullptr;
  }
  store->writer_ = std::thread([s = store.get()] { s->Run(); });
  return store;
}

int SqliteStore::Busy(void* self, int) {
  auto* store = static_cast<SqliteStore*>(self);
  if (std::chrono::steady_clock::now() >= store->waitUntil_) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 1;
}

SqliteStore::~SqliteStore() {
  Stop();
}

void SqliteStore::Submit(StoredRegistration registration, Done done) {
  queue_.Submit(std::move(registration), std::move(done));
}

void SqliteStore::Stop() {
  queue_.Stop();
  if (writer_.joinable()) writer_.join();
}

void SqliteStore::Run() {
  StoreQueue::Batch batch;
  while (queue_.Take(batch)) {
    CommitBatch(batch);
    batch.clear();
  }
}

void SqliteStore::CommitBatch(StoreQueue::Batch& batch) {
  StoreQueue::Batch live = LiveItems(batch, std::chrono::steady_clock::now());
  if (live.empty()) return;
  waitUntil_ = std::chrono::steady_clock::time_point::max();
  for (const auto& item : live) waitUntil_ = std::min(waitUntil_, item.registration.deadline);

  std::vector<StoreOutcome> outcomes(live.size());
  bool ok = StepDone(begin_.get());
  for (size_t i = 0; ok && i < live.size(); ++i) ok = Insert(live[i].registration, outcomes[i]);
  if (ok) ok = StepDone(commit_.get());
  if (ok) {
    for (size_t i = 0; i < live.size(); ++i) live[i].done(outcomes[i]);
    return;
  }
  // Something failed: undo the lot, then give each registration a
  // transaction of its own so that one bad one does not sink the others,
  // each waiting no longer than its own caller.
  if (sqlite3_get_autocommit(db_.get()) == 0) StepDone(rollback_.get());
  Log("database: %s; storing %zu registrations one by one", sqlite3_errmsg(db_.get()), live.size());
  for (auto& item : live) {
    StoreOutcome outcome;
    waitUntil_ = item.registration.deadline;
    bool stored = std::chrono::steady_clock::now() < waitUntil_ && StepDone(begin_.get()) &&
                  Insert(item.registration, outcome) && StepDone(commit_.get());
    if (!stored) {
      Log("database: registration from %s not stored: %s", item.registration.customerCode.c_str(),
          sqlite3_errmsg(db_.get()));
      if (sqlite3_get_autocommit(db_.get()) == 0) StepDone(rollback_.get());
      outcome = StoreOutcome{};
    }
    item.done(outcome);
  }
}

bool SqliteStore::Insert(const StoredRegistration& r, StoreOutcome& outcome) {
  std::string key = DedupeKey(r.customerCode, r.file);
  std::string windowStart = UtcTimeAgo(options_.dedupeWindow.count());
  sqlite3_stmt* s = upsert_.get();
  sqlite3_clear_bindings(s);
  CardFields card = SplitCardDataFile(r.file);
  bool ok = BindText(s, 1, r.receivedAt) && BindText(s, 2, ColumnText(r.customerCode)) &&
            sqlite3_bind_int(s, 3, r.protocolType) == SQLITE_OK &&
            sqlite3_bind_int(s, 4, r.blockSize) == SQLITE_OK &&
            BindText(s, 5, ColumnText(r.version)) &&
            sqlite3_bind_int(s, 6, card.wellFormed ? 1 : 0) == SQLITE_OK;
  int index = 7;
  for (const auto& field : card.fields) {
    if (ok && field) ok = BindText(s, index, ColumnText(*field));
    ++index;  // a missing field stays NULL
  }
  ok = ok &&
       sqlite3_bind_blob(s, index, r.file.data(), static_cast<int>(r.file.size()),
                         SQLITE_TRANSIENT) == SQLITE_OK &&
       BindText(s, index + 1, Sha256Hex(r.file)) && BindText(s, index + 2, key) &&
       BindText(s, index + 3, windowStart);
  if (!ok) return false;
  // Twice at most: a key held by a row from before the window is freed, and
  // the registration inserted as a new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      outcome.id = sqlite3_column_int64(s, 0);
      outcome.resent = sqlite3_column_int(s, 1) > 0;
      outcome.stored = true;
      rc = sqlite3_step(s);
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return false;
    if (outcome.stored) return true;
    sqlite3_stmt* e = expire_.get();
    if (!BindText(e, 1, key) || !BindText(e, 2, windowStart) || !StepDone(e)) return false;
  }
  return false;
}

}  // namespace plovrecv
