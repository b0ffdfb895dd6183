#pragma once
// Taking registrations out of the database for good, on either engine: one
// person's cards on request, or everything received before a time. A
// registration's row holds the card's fields, its raw file, its search keys
// (in the indexes) and its dedupe key; deleting the row removes them all, so
// a card sent again afterwards is stored as a new registration.
//
// On SQLite the connection deletes with secure_delete on, so the freed space
// is overwritten rather than left readable in free pages, and an erase ends
// with a checkpoint that empties the write-ahead log. On PostgreSQL the rows'
// old versions stay in the table's files until VACUUM reclaims them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plovrecv/store/schema.h"

namespace plovrecv {

// Which registrations a command means.
struct Selection {
  enum class Kind { kId, kCustomerCode, kEmail, kReceivedBefore };
  Kind kind = Kind::kId;
  // The id in decimal, the customer code as stored, the e-mail address
  // (compared without case and surrounding blanks, "user@domain"), or an
  // ISO 8601 UTC time (rows received strictly before it).
  std::string value;
};

// The WHERE condition for the selection on engine, with $1 as its value.
std::string SelectionSql(Engine engine, const Selection& selection);

// False, and why in error, when text is no e-mail address a card can hold
// (something on both sides of one @).
bool CheckEmailAddress(const std::string& text, std::string& error);

class RegistrationEraser {
 public:
  // db as for the receiver. The database must exist: nothing is created.
  static std::unique_ptr<RegistrationEraser> Open(const std::string& db, std::string& error);
  virtual ~RegistrationEraser() = default;

  // Deletes the selected registrations, at most limit of them (0: all), the
  // oldest ids first, in one transaction; ids gets those deleted, in order.
  // With dryRun nothing is deleted and ids gets what would be.
  virtual bool Erase(const Selection& selection, size_t limit, bool dryRun,
                     std::vector<int64_t>& ids, std::string& error) = 0;

  // Makes what was erased unreadable in the files where the engine can do
  // so at once (SQLite: the write-ahead log copied back and emptied). False
  // and error when another connection kept that from finishing.
  virtual bool Scrub(std::string& error) = 0;
};

// "1 registration", "2 registrations".
std::string Registrations(long long count);

// "ids 3, 7, 9" for a log line, at most a few dozen ids then "and N more".
std::string IdList(const std::vector<int64_t>& ids);

}  // namespace plovrecv
