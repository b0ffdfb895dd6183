/*
 * Builds the receiver's option table. The same table reads the command line and renders the help,
 * so the defaults shown in --help come from a default-constructed ReceiverSettings. The readers
 * write straight into a ReceiverSettings. After parsing, RunReceiver checks the database string
 * and the page options, reserves descriptors for callers and hands over to Serve. The page's
 * options come from PageOptions and are appended after the receiver's own, followed by --version
 * and --help.
 */
#include "plovrecv/cli/receiver_command.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "plov_version.h"
#include "plovrecv/cli/command_args.h"
#include "plovrecv/cli/dashboard_command.h"
#include "plovrecv/cli/option_table.h"
#include "plovrecv/cli/serve.h"
#include "plovrecv/protocol/server.h"
#include "plovrecv/store/registration_store.h"
#include "util/host_port.h"

namespace plovrecv {

namespace {

// HOST:PORT, with an IPv6 host in brackets; error says what is wrong.
bool ParseListen(std::string_view text, ServerOptions& options, std::string& error) {
  // Gives no value when the text cannot be split into host and port.
  const auto address = util::SplitHostPort(text);
  if (!address) {
    error = "--listen needs HOST:PORT";
    return false;
  }
  // Reports an IPv6 address written without its brackets, with the hint the helper gives.
  if (std::string hint = util::Ipv6BracketsError(*address); !hint.empty()) {
    error = "--listen " + std::string(text) + ": " + hint;
    return false;
  }
  int port = 0;
  // The bound is far above 65535 so a large number still parses and gets the specific range
  // message: "70000" reaches the test below, while "http" fails here.
  if (!ParseCount(address->port, 0, 99999999, port)) {
    error = "--listen needs HOST:PORT with a port number";
    return false;
  }
  if (port > 65535) {
    error = "port " + address->port + " out of range (0 to 65535)";
    return false;
  }
  // Fields change only after every check passed, so a refused --listen leaves the previous
  // address.
  options.host = address->host;
  options.port = static_cast<uint16_t>(port);
  return true;
}

// What the receiver's command line sets.
struct ReceiverSettings {
  ServerOptions server;
  HttpOptions http;
  bool httpGiven = false;
  // Hours as read; the reader also converts them into the store's dedupe window.
  int dedupeHours = 0;
  // 0 keeps every registration; Serve starts retention only for a positive count.
  int retainDays = 0;
};

// The readers hold references into s, so the table must not outlive s.
OptionTable ReceiverOptions(ReceiverSettings& s) {
  ServerOptions& o = s.server;
  // Every timeout takes whole seconds from 1 to 86400, which is one day.
  auto seconds = [](const char* name, int& out) {
    return CountReader(1, 86400, out, std::string(name) + " needs seconds from 1 to 86400");
  };
  auto listen = [&o](std::string_view value) -> std::optional<int> {
    std::string error;
    if (!ParseListen(value, o, error)) return UsageError(error);
    return std::nullopt;
  };
  // 0 is accepted and sets a zero-length window.
  auto dedupe = [&s](std::string_view value) -> std::optional<int> {
    if (!ParseCount(value, 0, 87600, s.dedupeHours)) {
      return UsageError("--dedupe-window needs hours from 0 to 87600");
    }
    s.server.store.dedupeWindow = std::chrono::hours(s.dedupeHours);
    return std::nullopt;
  };
  auto n = [](auto value) { return std::to_string(value); };
  // The help strings are built from o's values at this moment, which are the defaults only when s
  // is fresh, as it is in ReceiverHelp.
  OptionTable table = {
      {"listen", "HOST:PORT",
       "address to take calls on (default " + o.host + ":" + n(o.port) + "; a host\n" +
           "name is resolved; [::1]:PORT for IPv6)",
       listen},
      {"db", "DB", "the database (default " + o.db + ")",
       TextReader(o.db, "--db needs a path or URI")},
      {"dedupe-window", "HOURS",
       "a card sent again with the same bytes within this\n"
       "time is counted as a re-send (default " +
           n(static_cast<long long>(o.store.dedupeWindow.count() / 3600)) + ")",
       dedupe},
      {"max-connections", "N",
       "callers at once (default " + n(o.maxConnections) +
           "); when full, a call\n"
           "not yet logged in makes room (the longest idle\n"
           "of the address with the most such calls)",
       CountReader(1, 100000, o.maxConnections,
                   "--max-connections needs a number from 1 to 100000")},
      {"max-per-address", "N",
       "callers at once from one address (default " + n(o.maxPerAddress) + ")",
       CountReader(1, 100000, o.maxPerAddress,
                   "--max-per-address needs a number from 1 to 100000")},
      {"login-timeout", "SECONDS", "time to a valid login line (default " + n(o.loginSeconds) + ")",
       seconds("--login-timeout", o.loginSeconds)},
      {"idle-timeout", "SECONDS",
       "silence before a call is dropped (default " + n(o.idleSeconds) + ")",
       seconds("--idle-timeout", o.idleSeconds)},
      {"session-timeout", "SECONDS", "longest call (default " + n(o.sessionSeconds) + ")",
       seconds("--session-timeout", o.sessionSeconds)},
      {"store-timeout", "SECONDS",
       "longest wait for the database before the end block\n"
       "is NAKed; nothing is stored after it (default " +
           n(o.storeSeconds) + ")",
       seconds("--store-timeout", o.storeSeconds)},
      {"stop-timeout", "SECONDS",
       "on SIGTERM, longest wait for calls in progress\n"
       "(default " +
           n(o.stopSeconds) + ")",
       seconds("--stop-timeout", o.stopSeconds)},
      {"retain-days", "N",
       "remove registrations received more than N days\n"
       "ago, at start and once an hour (default: keep all)",
       CountReader(0, 36500, s.retainDays,
                   "--retain-days needs days from 1 to 36500 (0: keep all)")},
  };
  // Page options write into s.http and s.httpGiven, which RunReceiver checks after reading.
  for (OptionSpec& page : PageOptions(s.http, s.httpGiven)) table.push_back(std::move(page));
  table.push_back({"version", "", "print the version and exit",
                   PrintReader([] { return std::string("plovrecv ") + kPlovVersion + "\n"; })});
  // The only option here with a one-letter form: -h.
  table.push_back({"help", "", "print this help and exit", PrintReader(ReceiverHelp), 'h'});
  return table;
}

}  // namespace

// The settings are default-constructed, so every default printed is the one the receiver starts
// with.
std::string ReceiverHelp() {
  ReceiverSettings defaults;
  const ServerOptions& d = defaults.server;
  auto n = [](auto value) { return std::to_string(value); };
  return "usage: plovrecv [OPTION]...\n"
         "       plovrecv export [--db DB] [--format jsonl|csv] [--since ISO-TIME] [--raw]\n"
         "       plovrecv export --db DB (--customer-code CODE | --email ADDRESS)\n"
         "                       --format json\n"
         "       plovrecv erase --db DB (--id N | --customer-code CODE | --email ADDRESS)\n"
         "                      [--dry-run]\n"
         "       plovrecv purge --db DB --before DATE [--dry-run]\n"
         "       plovrecv dashboard [--db DB] [--http HOST:PORT] [--http-token-file PATH]\n"
         "Receives registrations by the PLOV protocol and stores each one before it is\n"
         "acknowledged. DB is an SQLite file, a PostgreSQL URI (postgresql://USER@HOST:PORT/NAME)\n"
         "or libpq keyword/value text (\"host=HOST dbname=NAME user=USER\"); the password\n"
         "from ~/.pgpass, PGPASSFILE or PGPASSWORD: a DB that holds one is refused.\n"
         "\n" +
         OptionsHelp(ReceiverOptions(defaults)) +
         "\n"
         "Fixed limits per call: " +
         n(d.limits.maxLoginLines) + " login lines, " + n(d.limits.maxBlockLines) +
         " blocks (good and bad), a card file of\n" + n(d.limits.maxFileBytes) +
         " bytes, a login line of 79 bytes, a block line of one encoded block\n"
         "(block size " +
         n(kMinBlockSize) + " to " + n(kMaxBlockSize) +
         ").\n"
         "\n"
         "export writes the stored registrations to standard output, oldest first, as\n"
         "JSON Lines (default) or CSV with a header row; values are trimmed of the card's\n"
         "padding and a CSV value starting with = + - @ tab or CR gets a leading ' (so that\n"
         "a spreadsheet does not run it), unless --raw is given; --since keeps rows\n"
         "received at or after a UTC time (2026-12-12 or 2026-12-12T13:45:00). With\n"
         "--customer-code or --email and --format json it writes one person's\n"
         "registrations, every stored value and the raw file in base64: the answer to an\n"
         "access request. erase removes a person's registrations, purge those received\n"
         "before a date; see their --help.\n";
}

int RunReceiver(int argc, char** argv) {
  ReceiverSettings s;
  // Set before reading so the page options know the page runs beside the receiver.
  s.http.withReceiver = true;
  if (auto status = ReadOptions(ReceiverOptions(s), argc, argv)) return *status;
  if (std::string why = DbPasswordError(s.server.db); !why.empty()) return UsageError(why);
  // Tested after reading because --http may come after --http-token-file.
  if (!s.http.tokenFile.empty() && !s.httpGiven) {
    return UsageError("--http-token-file goes with --http");
  }
  if (int status = CheckPageOptions(s.http); status != 0) return status;
  // The page's connections never take the descriptors the callers need.
  s.http.reservedDescriptors = s.server.maxConnections + 32;
  // The page runs only when --http was given; otherwise its options are read and checked but not
  // used.
  return Serve(s.server, s.httpGiven ? std::optional<HttpOptions>(s.http) : std::nullopt,
               s.retainDays);
}

}  // namespace plovrecv
