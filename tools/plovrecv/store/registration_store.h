#pragma once
// Where registrations go: one interface over the storage engines. `--db`
// names the engine: a postgresql:// or postgres:// URI, or a libpq
// keyword/value string ("host=... dbname=..."), is PostgreSQL; any other text
// is the path of an SQLite database file.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plovrecv {

struct StoredRegistration {
  std::string receivedAt;    // ISO 8601, UTC
  std::string customerCode;  // as sent (CP437)
  int protocolType = 0;
  int blockSize = 0;
  std::string version;  // as sent (CP437)
  std::string file;     // the card data file as sent
  // The caller stops waiting for its answer then: a registration not
  // committed by this time is given up, never stored later.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

struct StoreOutcome {
  bool stored = false;  // committed (new row or re-send of a stored one)
  bool resent = false;  // the same card was already stored: counted on its row
  int64_t id = 0;       // the row
};

struct StoreOptions {
  // A card file that arrives again with the same customer code and the same
  // bytes within this time counts as a re-send of the stored one.
  std::chrono::seconds dedupeWindow = std::chrono::hours(24);
};

class RegistrationStore {
 public:
  // Called on the store's own thread once the registration is committed or
  // has failed to be.
  using Done = std::function<void(const StoreOutcome& outcome)>;

  virtual ~RegistrationStore() = default;
  virtual void Submit(StoredRegistration registration, Done done) = 0;
  // False while the database cannot be reached (new calls are refused).
  virtual bool Available() const { return true; }
  // Stores what is queued, then ends the writer.
  virtual void Stop() = 0;
};

// Whether db names a PostgreSQL database (a URI or a keyword/value string).
bool IsPostgresUri(std::string_view db);

// Why db cannot be used as given (it holds a password), or empty.
std::string DbPasswordError(const std::string& db);

// Opens the engine that db names, creating or upgrading its schema; nullptr
// and error when that fails.
std::unique_ptr<RegistrationStore> OpenStore(const std::string& db, const StoreOptions& options,
                                             std::string& error);

// db made fit for a log line: a password inside it is left out.
std::string DisplayDb(const std::string& db);

}  // namespace plovrecv
