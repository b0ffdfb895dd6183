#include "registration_store.h"

#include <vector>

#include "card_fields.h"
#include "host/cp437.h"
#include "log.h"

namespace plovrecv {

namespace {

constexpr size_t kMaxBatch = 256;

std::string InsertSql() {
  std::string columns = "receivedAt, customerCode, protocolType, blockSize, version, wellFormed";
  std::string values = "?, ?, ?, ?, ?, ?";
  for (const char* name : kCardFieldNames) {
    columns += std::string(", ") + name;
    values += ", ?";
  }
  columns += ", rawFile";
  values += ", ?";
  return "INSERT INTO registrations(" + columns + ") VALUES(" + values + ")";
}

bool BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

bool StepDone(sqlite3_stmt* statement) {
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

}  // namespace

bool EnsureSchema(sqlite3* db, std::string& error) {
  std::string sql =
      "CREATE TABLE IF NOT EXISTS registrations(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  receivedAt TEXT NOT NULL,\n"
      "  customerCode TEXT NOT NULL,\n"
      "  protocolType INTEGER NOT NULL,\n"
      "  blockSize INTEGER NOT NULL,\n"
      "  version TEXT NOT NULL,\n"
      "  wellFormed INTEGER NOT NULL";
  for (const char* name : kCardFieldNames) sql += std::string(",\n  ") + name + " TEXT";
  sql += ",\n  rawFile BLOB NOT NULL)";
  return Exec(db, sql.c_str(), error);
}

std::unique_ptr<RegistrationStore> RegistrationStore::Open(const std::string& path,
                                                           std::string& error) {
  std::unique_ptr<RegistrationStore> store(new RegistrationStore());
  store->db_ = OpenDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
  sqlite3* db = store->db_.get();
  if (db == nullptr) return nullptr;
  sqlite3_busy_timeout(db, 5000);
  // WAL lets the export read while calls come in; FULL makes a commit durable
  // before its registration is acknowledged.
  if (!Exec(db, "PRAGMA journal_mode=WAL", error) || !Exec(db, "PRAGMA synchronous=FULL", error) ||
      !EnsureSchema(db, error)) {
    return nullptr;
  }
  store->insert_ = Prepare(db, InsertSql(), error);
  store->begin_ = Prepare(db, "BEGIN IMMEDIATE", error);
  store->commit_ = Prepare(db, "COMMIT", error);
  store->rollback_ = Prepare(db, "ROLLBACK", error);
  if (!store->insert_ || !store->begin_ || !store->commit_ || !store->rollback_) return nullptr;
  store->writer_ = std::thread([s = store.get()] { s->Run(); });
  return store;
}

RegistrationStore::~RegistrationStore() {
  Stop();
}

void RegistrationStore::Submit(StoredRegistration registration, Done done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      queue_.push_back(Item{std::move(registration), std::move(done)});
      wake_.notify_one();
      return;
    }
  }
  done(false, 0);
}

void RegistrationStore::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (writer_.joinable()) writer_.join();
}

void RegistrationStore::Run() {
  std::deque<Item> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    CommitBatch(batch);
    batch.clear();
  }
}

void RegistrationStore::CommitBatch(std::deque<Item>& batch) {
  std::vector<int64_t> ids(batch.size(), 0);
  bool ok = StepDone(begin_.get());
  for (size_t i = 0; ok && i < batch.size(); ++i) ok = Insert(batch[i].registration, ids[i]);
  if (ok) ok = StepDone(commit_.get());
  if (ok) {
    for (size_t i = 0; i < batch.size(); ++i) batch[i].done(true, ids[i]);
    return;
  }
  // Something failed: undo the lot, then give each registration a
  // transaction of its own so that one bad one does not sink the others.
  if (sqlite3_get_autocommit(db_.get()) == 0) StepDone(rollback_.get());
  Log("database: %s; storing %zu registrations one by one", sqlite3_errmsg(db_.get()),
      batch.size());
  for (auto& item : batch) {
    int64_t id = 0;
    bool stored =
        StepDone(begin_.get()) && Insert(item.registration, id) && StepDone(commit_.get());
    if (!stored) {
      Log("database: registration from %s not stored: %s", item.registration.customerCode.c_str(),
          sqlite3_errmsg(db_.get()));
      if (sqlite3_get_autocommit(db_.get()) == 0) StepDone(rollback_.get());
    }
    item.done(stored, id);
  }
}

bool RegistrationStore::Insert(const StoredRegistration& r, int64_t& id) {
  sqlite3_stmt* s = insert_.get();
  sqlite3_clear_bindings(s);
  CardFields card = SplitCardDataFile(r.file);
  bool ok = BindText(s, 1, r.receivedAt) && BindText(s, 2, host::Cp437ToUtf8(r.customerCode)) &&
            sqlite3_bind_int(s, 3, r.protocolType) == SQLITE_OK &&
            sqlite3_bind_int(s, 4, r.blockSize) == SQLITE_OK &&
            BindText(s, 5, host::Cp437ToUtf8(r.version)) &&
            sqlite3_bind_int(s, 6, card.wellFormed ? 1 : 0) == SQLITE_OK;
  int index = 7;
  for (const auto& field : card.fields) {
    if (ok && field) ok = BindText(s, index, host::Cp437ToUtf8(*field));
    ++index;  // a missing field stays NULL
  }
  ok = ok && sqlite3_bind_blob(s, index, r.file.data(), static_cast<int>(r.file.size()),
                               SQLITE_TRANSIENT) == SQLITE_OK;
  if (!ok || !StepDone(s)) return false;
  id = sqlite3_last_insert_rowid(db_.get());
  return true;
}

}  // namespace plovrecv
