/*
 * Implements the erase and purge commands. Each one builds an option table whose readers fill
 * local variables, lets ReadOptions parse argv, and checks the options that are required. Only
 * then does it open the database. Erase collects exactly one Selection through the choose helper.
 * It erases that selection, or with --dry-run only lists the ids, then logs just the ids and the
 * count, and scrubs the database when anything went. Purge normalises --before into a time string.
 * It then either counts matching ids through the eraser (dry run) or removes them with
 * PurgeBefore. Every failure is reported on standard error with exit status 1.
 */
#include "plovrecv/cli/duty_commands.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovrecv/cli/command_args.h"
#include "plovrecv/cli/option_table.h"
#include "plovrecv/export/registration_export.h"
#include "plovrecv/log.h"
#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/retention.h"
#include "plovrecv/store/store_erase.h"

namespace plovrecv {

namespace {

constexpr char kEraseUsage[] =
    "usage: plovrecv erase --db DB (--id N | --customer-code CODE | --email ADDRESS)\n"
    "                      [--dry-run]\n"
    "Removes every registration that the id, the customer code or the e-mail address\n"
    "(without regard to case) selects, in one transaction: its row, its raw file, its\n"
    "search keys and its dedupe key. Prints how many it erased; --dry-run lists the\n"
    "ids that would go and erases nothing.\n";

constexpr char kPurgeUsage[] =
    "usage: plovrecv purge --db DB --before DATE [--dry-run]\n"
    "Removes every registration received before DATE (UTC: 2026-12-12 or\n"
    "2026-12-12T13:45:00), in batches; prints how many went. --dry-run counts them.\n";

// How many registrations PurgeBefore is asked to remove per batch.
constexpr size_t kPurgeBatch = 500;

// Prints the ids one to a line and how many they are.
void ListIds(const std::vector<int64_t>& ids, const char* what) {
  // Cast to long long so %lld matches whatever type int64_t is on the platform.
  for (int64_t id : ids) std::printf("%lld\n", static_cast<long long>(id));
  // what completes the sentence, so ListIds(ids, "erased") ends with a line such as "... would be
  // erased".
  std::printf("%s would be %s\n", Registrations(static_cast<long long>(ids.size())).c_str(), what);
}

// What is wrong with an erase selection's value; "" when nothing.
std::string IdError(const std::string& value) {
  char* end = nullptr;
  // end is left on the first character strtoll did not take, so "12x" leaves it on 'x' and is
  // refused below.
  long long id = std::strtoll(value.c_str(), &end, 10);
  // strtoll itself skips leading blanks and accepts a sign, so " 7" and "+7" are refused by hand.
  // "0" and "-3" fail the id < 1 test, and an empty value fails before its first character is
  // read.
  if (value.empty() || *end != '\0' || id < 1 || value[0] == '+' || value[0] == ' ') {
    return "--id needs a registration's id, a whole number from 1";
  }
  return {};
}

std::string CustomerCodeError(const std::string& value) {
  // Any non-empty code is taken as it stands.
  return value.empty() ? "--customer-code needs a customer code" : "";
}

std::string EmailError(const std::string& value) {
  std::string error;
  // CheckEmailAddress fills error with its own message, which becomes the usage error.
  return CheckEmailAddress(value, error) ? "" : error;
}

}  // namespace

int RunErase(int argc, char** argv) {
  std::string db;
  std::optional<Selection> selection;
  bool dryRun = false;
  // One selection, by id, customer code or e-mail address; check says what
  // is wrong with a value ("" when nothing).
  auto choose = [&selection](Selection::Kind kind, std::string (*check)(const std::string&)) {
    return [&selection, kind, check](std::string_view text) -> std::optional<int> {
      std::string value(text);
      if (std::string why = check(value); !why.empty()) return UsageError(why);
      // A second selection, even the same option repeated, is refused, because an erase must name
      // one person only.
      if (selection) return UsageError("give one of --id, --customer-code and --email");
      // The value is stored unchanged; a case-insensitive e-mail match is left to the eraser.
      selection = Selection{kind, value};
      return std::nullopt;
    };
  };
  const OptionTable table = {
      {"db", "DB", "", TextReader(db, "--db needs a path or URI")},
      {"id", "N", "", choose(Selection::Kind::kId, IdError)},
      {"customer-code", "CODE", "", choose(Selection::Kind::kCustomerCode, CustomerCodeError)},
      {"email", "ADDRESS", "", choose(Selection::Kind::kEmail, EmailError)},
      {"dry-run", "", "", FlagReader(dryRun)},
      {"help", "", "", PrintReader([] { return std::string(kEraseUsage); })},
  };
  // A status here means --help was printed (0) or a usage error was written.
  if (auto status = ReadOptions(table, argc, argv)) return *status;
  // Checked after reading because the options may come in any order.
  if (db.empty()) return UsageError("erase needs --db");
  if (!selection) return UsageError("erase needs --id, --customer-code or --email");

  std::string error;
  auto eraser = RegistrationEraser::Open(db, error);
  std::vector<int64_t> ids;
  // An Open failure and an Erase failure both leave their reason in error. With dryRun, Erase only
  // fills ids with what the selection matches.
  if (!eraser || !eraser->Erase(*selection, 0, dryRun, ids, error)) {
    std::fprintf(stderr, "plovrecv: erase in %s: %s\n", DisplayDb(db).c_str(), error.c_str());
    return 1;
  }
  // The dry run neither logs nor scrubs; it only shows the ids.
  if (dryRun) {
    ListIds(ids, "erased");
    return 0;
  }
  // Ids and the count only: what selected them is the person's data.
  std::string count = Registrations(static_cast<long long>(ids.size()));
  Log("erase: %s erased (%s)", count.c_str(), IdList(ids).c_str());
  std::printf("erased %s\n", count.c_str());
  // Scrub runs only when rows went. The count is printed first, so a failing scrub still exits 1
  // after "erased N" was shown.
  if (!ids.empty() && !eraser->Scrub(error)) {
    std::fprintf(stderr, "plovrecv: erase in %s: %s\n", DisplayDb(db).c_str(), error.c_str());
    return 1;
  }
  return 0;
}

int RunPurge(int argc, char** argv) {
  std::string db, before;
  bool dryRun = false;
  // Rewrites the value into before in normal form; it is refused when it is not a UTC date or
  // time.
  auto date = [&before](std::string_view value) -> std::optional<int> {
    if (!NormaliseSince(value, before)) {
      return UsageError("--before needs a UTC time such as 2026-12-12 or 2026-12-12T13:45:00");
    }
    return std::nullopt;
  };
  const OptionTable table = {
      {"db", "DB", "", TextReader(db, "--db needs a path or URI")},
      {"before", "DATE", "", date},
      {"dry-run", "", "", FlagReader(dryRun)},
      {"help", "", "", PrintReader([] { return std::string(kPurgeUsage); })},
  };
  if (auto status = ReadOptions(table, argc, argv)) return *status;
  if (db.empty()) return UsageError("purge needs --db");
  if (before.empty()) return UsageError("purge needs --before");

  std::string error;
  // -1 marks failure: it stays when the dry run's Open or Erase fails, and PurgeBefore is taken to
  // return a negative count when it fails.
  long long count = -1;
  if (dryRun) {
    auto eraser = RegistrationEraser::Open(db, error);
    std::vector<int64_t> ids;
    // The dry run reuses the eraser with a received-before selection and counts the ids instead of
    // removing anything.
    if (eraser && eraser->Erase({Selection::Kind::kReceivedBefore, before}, 0, true, ids, error)) {
      count = static_cast<long long>(ids.size());
    }
  } else {
    // The callback passed to PurgeBefore always returns true.
    count = PurgeBefore(
        db, before, kPurgeBatch, [] { return true; }, error);
  }
  // Both paths report failure through the same negative count, so one message covers them.
  if (count < 0) {
    std::fprintf(stderr, "plovrecv: purge in %s: %s\n", DisplayDb(db).c_str(), error.c_str());
    return 1;
  }
  if (dryRun) {
    std::printf("%s received before %s would be removed\n", Registrations(count).c_str(),
                before.c_str());
    return 0;
  }
  Log("purge: %s received before %s removed", Registrations(count).c_str(), before.c_str());
  std::printf("removed %s received before %s\n", Registrations(count).c_str(), before.c_str());
  return 0;
}

}  // namespace plovrecv
