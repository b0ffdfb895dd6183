#pragma once
// The registrations schema, the same column names on every engine, and the
// steps that bring an older database up to this version.
//
// Version 1: the registrations table without the re-send columns (no
// schema_version table). Version 2: resendCount, lastResentAt, fileHash and
// dedupeKey (unique; emptied once its card's re-send window has passed), and
// the schema_version table. Version 3: an index on each of the search keys
// and, on SQLite, one of the ids alone.

#include <string>
#include <string_view>
#include <vector>

namespace plovrecv {

enum class Engine { kSqlite, kPostgres };

inline constexpr int kSchemaVersion = 3;

// Column names are written quoted everywhere, so that PostgreSQL keeps their
// case: "customerCode", not customercode.
std::string Quoted(std::string_view name);

// The statements that take a database at fromVersion (0: empty) to
// kSchemaVersion, to be run in one transaction.
std::vector<std::string> SchemaSteps(Engine engine, int fromVersion);

// What the list's search matches by its start: a value lower-cased, without
// the blanks around it.
enum class SearchKey { kName, kLastName, kEmail, kEmailDomain, kZip, kCustomerCode };
inline constexpr int kSearchKeyCount = 6;

// The SQL expression of a search key, exactly as its index holds it:
// "first last", the last name, "user@domain", the domain, the ZIP, the
// customer code.
std::string SearchKeySql(Engine engine, SearchKey key);

// Empty when a database at version can be used, else why not.
std::string RefuseVersion(int version);

// INSERT of a registration that counts a re-send on the stored row when the
// dedupe key is taken by a row received at or after the window's start;
// returns "id" and "resendCount", or no row when the key's row is older (then
// free the key with ExpireKeySql and insert again). Parameters in order:
// receivedAt, customerCode, protocolType, blockSize, version, wellFormed, the
// 28 fields, rawFile, fileHash, dedupeKey, the window's start.
std::string UpsertSql();
inline constexpr int kUpsertParameters = 6 + 28 + 3 + 1;

// Frees the dedupe key of a row whose window has passed: parameters
// dedupeKey and the oldest receivedAt still inside the window.
std::string ExpireKeySql();

// Text for a text column: the CP437 bytes as UTF-8; NUL, which a text column
// cannot hold on every engine, as U+FFFD. The exact bytes stay in rawFile.
std::string ColumnText(std::string_view cp437);

// Hex SHA-256 of the bytes.
std::string Sha256Hex(std::string_view bytes);

// The key that makes a re-sent card the same registration: customer code and
// file together.
std::string DedupeKey(std::string_view customerCode, std::string_view file);

// receivedAt of `seconds` ago (ISO 8601 UTC, as the rows hold it).
std::string UtcTimeAgo(long long seconds);

}  // namespace plovrecv
