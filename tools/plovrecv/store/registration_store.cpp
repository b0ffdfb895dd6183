/*
 * Decides for each db string whether it names PostgreSQL or an SQLite file, and routes every
 * answer through IsPostgresTarget so that the password check, the log text and the opened store
 * all agree on the engine.
 */
#include "plovrecv/store/registration_store.h"

#include "plovrecv/store/pg_handle.h"
#include "plovrecv/store/pg_store.h"
#include "plovrecv/store/sqlite_store.h"

namespace plovrecv {

bool IsPostgresUri(std::string_view db) {
  return IsPostgresTarget(db);
}

std::string DisplayDb(const std::string& db) {
  return IsPostgresTarget(db) ? DisplayPostgresTarget(db) : db;
}

std::string DbPasswordError(const std::string& db) {
  // An SQLite path, or a PostgreSQL target without a password, gives the empty string.
  if (!IsPostgresTarget(db) || !PostgresTargetHasPassword(db)) return {};
  return kPasswordInTargetError;
}

std::unique_ptr<RegistrationStore> OpenStore(const std::string& db, const StoreOptions& options,
                                             std::string& error) {
  if (IsPostgresTarget(db)) return PgStore::Open(db, options, error);
  return SqliteStore::Open(db, options, error);
}

}  // namespace plovrecv
