/*
 * Implements export. Its readers fill ExportOptions, a person Selection and a separate json flag;
 * after parsing, the database string is refused when it carries a password. There are two modes.
 * In the first, one person's JSON document comes from ExportPerson, which needs both a selection
 * and --format json and refuses --since and --raw. In the second, the bulk export comes from
 * ExportRegistrations as JSON Lines or CSV. Both write to standard output, and errors go to
 * standard error with status 1.
 */
#include "plovrecv/cli/export_command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "plovrecv/cli/command_args.h"
#include "plovrecv/cli/option_table.h"
#include "plovrecv/cli/receiver_command.h"
#include "plovrecv/export/access_export.h"
#include "plovrecv/export/registration_export.h"
#include "plovrecv/log.h"
#include "plovrecv/protocol/server.h"
#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/store_erase.h"

namespace plovrecv {

int RunExport(int argc, char** argv) {
  ServerOptions defaults;
  // Starts from the receiver's default database, so export reads the same store when --db is not
  // given.
  std::string db = defaults.db;
  ExportOptions options;
  std::optional<Selection> person;
  bool json = false;
  // json is tracked apart from options.format. The last --format wins: "--format json --format
  // csv" clears json again.
  auto format = [&](std::string_view value) -> std::optional<int> {
    if (value == "jsonl") {
      options.format = ExportFormat::kJsonLines;
      json = false;
    } else if (value == "csv") {
      options.format = ExportFormat::kCsv;
      json = false;
    } else if (value == "json") {
      json = true;
    } else {
      return UsageError("--format needs jsonl, csv or json");
    }
    return std::nullopt;
  };
  // --since is stored in normal form in options.since; an empty since means no lower bound, which
  // the person mode tests below.
  auto since = [&](std::string_view value) -> std::optional<int> {
    if (!NormaliseSince(value, options.since)) {
      return UsageError("--since needs a UTC time such as 2026-12-12 or 2026-12-12T13:45:00Z");
    }
    return std::nullopt;
  };
  // One person, by customer code or e-mail address.
  auto select = [&](Selection::Kind kind) {
    // The duplicate test comes first, so a second selection is refused whatever its value.
    return [&person, kind](std::string_view value) -> std::optional<int> {
      if (person) return UsageError("give one of --customer-code and --email");
      std::string error;
      if (kind == Selection::Kind::kCustomerCode && value.empty()) {
        return UsageError("--customer-code needs a customer code");
      }
      if (kind == Selection::Kind::kEmail && !CheckEmailAddress(std::string(value), error)) {
        return UsageError(error);
      }
      person = Selection{kind, std::string(value)};
      return std::nullopt;
    };
  };
  const OptionTable table = {
      {"db", "DB", "", TextReader(db, "--db needs a path or URI")},
      {"format", "FORMAT", "", format},
      {"since", "ISO-TIME", "", since},
      {"raw", "", "", FlagReader(options.raw)},
      {"customer-code", "CODE", "", select(Selection::Kind::kCustomerCode)},
      {"email", "ADDRESS", "", select(Selection::Kind::kEmail)},
      {"help", "", "", PrintReader(ReceiverHelp)},
  };
  if (auto status = ReadOptions(table, argc, argv)) return *status;
  if (std::string why = DbPasswordError(db); !why.empty()) return UsageError(why);
  std::string error;
  // Either half of the person mode switches to it, and then the other half must also be present.
  if (person || json) {
    if (!person) return UsageError("--format json goes with --customer-code or --email");
    if (!json) return UsageError("--customer-code and --email go with --format json");
    // These options belong only to the bulk export, so they are refused rather than ignored.
    if (!options.since.empty() || options.raw) {
      return UsageError("--since and --raw do not go with --customer-code or --email");
    }
    size_t count = 0;
    if (ExportPerson(db, *person, stdout, count, error) != 0) {
      std::fprintf(stderr, "plovrecv: export from %s: %s\n", DisplayDb(db).c_str(), error.c_str());
      return 1;
    }
    // The count only: who asked is the person's data.
    Log("export: %s handed over", Registrations(static_cast<long long>(count)).c_str());
    return 0;
  }
  // With no --format, options.format keeps ExportOptions' own default.
  if (ExportRegistrations(db, options, stdout, error) != 0) {
    std::fprintf(stderr, "plovrecv: export from %s: %s\n", DisplayDb(db).c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace plovrecv
