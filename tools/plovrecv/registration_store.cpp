#include "registration_store.h"

#include "pg_handle.h"
#include "pg_store.h"
#include "sqlite_store.h"

namespace plovrecv {

bool IsPostgresUri(std::string_view db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

// Only a URI goes through RedactPostgresUri for a log line; a file path is shown as given.
std::string DisplayDb(const std::string& db) {
  return IsPostgresUri(db) ? RedactPostgresUri(db) : db;
}

std::unique_ptr<RegistrationStore> OpenStore(const std::string& db, const StoreOptions& options,
                                             std::string& error) {
  if (IsPostgresUri(db)) return PgStore::Open(db, options, error);
  return SqliteStore::Open(db, options, error);
}

}  // namespace plovrecv
