#include "plovrecv/cli/command_line.h"

#include <getopt.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "plov_version.h"
#include "plovrecv/cli/command_args.h"
#include "plovrecv/cli/dashboard_command.h"
#include "plovrecv/cli/duty_commands.h"
#include "plovrecv/export/access_export.h"
#include "plovrecv/export/registration_export.h"
#include "plovrecv/log.h"
#include "plovrecv/protocol/process_metrics.h"
#include "plovrecv/protocol/receiver_metrics.h"
#include "plovrecv/protocol/server.h"
#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/retention.h"
#include "plovrecv/store/store_erase.h"
#include "util/host_port.h"

namespace plovrecv {

namespace {

void PrintUsage(std::FILE* out) {
  ServerOptions d;
  std::fprintf(
      out,
      "usage: plovrecv [OPTION]...\n"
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
      "\n"
      "  --listen HOST:PORT          address to take calls on (default %s:%u; a host\n"
      "                              name is resolved; [::1]:PORT for IPv6)\n"
      "  --db DB                     the database (default %s)\n"
      "  --dedupe-window HOURS       a card sent again with the same bytes within this\n"
      "                              time is counted as a re-send (default %lld)\n"
      "  --max-connections N         callers at once (default %d); when full, a call\n"
      "                              not yet logged in makes room (the longest idle\n"
      "                              of the address with the most such calls)\n"
      "  --max-per-address N         callers at once from one address (default %d)\n"
      "  --login-timeout SECONDS     time to a valid login line (default %d)\n"
      "  --idle-timeout SECONDS      silence before a call is dropped (default %d)\n"
      "  --session-timeout SECONDS   longest call (default %d)\n"
      "  --store-timeout SECONDS     longest wait for the database before the end block\n"
      "                              is NAKed; nothing is stored after it (default %d)\n"
      "  --stop-timeout SECONDS      on SIGTERM, longest wait for calls in progress\n"
      "                              (default %d)\n"
      "  --retain-days N             remove registrations received more than N days\n"
      "                              ago, at start and once an hour (default: keep all)\n"
      "%s"
      "  --version                   print the version and exit\n"
      "  --help                      print this help and exit\n"
      "\n"
      "Fixed limits per call: %d login lines, %d blocks (good and bad), a card file of\n"
      "%zu bytes, a login line of 79 bytes, a block line of one encoded block\n"
      "(block size %d to %d).\n"
      "\n"
      "export writes the stored registrations to standard output, oldest first, as\n"
      "JSON Lines (default) or CSV with a header row; values are trimmed of the card's\n"
      "padding and a CSV value starting with = + - @ tab or CR gets a leading ' (so that\n"
      "a spreadsheet does not run it), unless --raw is given; --since keeps rows\n"
      "received at or after a UTC time (2026-12-12 or 2026-12-12T13:45:00). With\n"
      "--customer-code or --email and --format json it writes one person's\n"
      "registrations, every stored value and the raw file in base64: the answer to an\n"
      "access request. erase removes a person's registrations, purge those received\n"
      "before a date; see their --help.\n",
      d.host.c_str(), static_cast<unsigned>(d.port), d.db.c_str(),
      static_cast<long long>(d.store.dedupeWindow.count() / 3600), d.maxConnections,
      d.maxPerAddress, d.loginSeconds, d.idleSeconds, d.sessionSeconds, d.storeSeconds,
      d.stopSeconds, kHttpOptionsHelp, d.limits.maxLoginLines, d.limits.maxBlockLines,
      d.limits.maxFileBytes, kMinBlockSize, kMaxBlockSize);
}

// HOST:PORT, with an IPv6 host in brackets; error says what is wrong.
bool ParseListen(std::string_view text, ServerOptions& options, std::string& error) {
  const auto address = util::SplitHostPort(text);
  if (!address) {
    error = "--listen needs HOST:PORT";
    return false;
  }
  if (std::string hint = util::Ipv6BracketsError(*address); !hint.empty()) {
    error = "--listen " + std::string(text) + ": " + hint;
    return false;
  }
  int port = 0;
  if (!ParseCount(address->port, 0, 99999999, port)) {
    error = "--listen needs HOST:PORT with a port number";
    return false;
  }
  if (port > 65535) {
    error = "port " + address->port + " out of range (0 to 65535)";
    return false;
  }
  options.host = address->host;
  options.port = static_cast<uint16_t>(port);
  return true;
}

// Why an SQLite file cannot be made at path because of its directory; empty
// when the directory is there (or the database is on PostgreSQL).
std::string MissingDirectory(const std::string& db) {
  if (IsPostgresUri(db)) return {};
  const std::filesystem::path directory = std::filesystem::path(db).parent_path();
  std::error_code error;
  if (directory.empty() || std::filesystem::is_directory(directory, error)) return {};
  if (std::filesystem::exists(directory, error)) {
    return directory.string() + " is not a directory";
  }
  return "the directory " + directory.string() + " does not exist; create it first (mkdir -p " +
         directory.string() + ")";
}

int Serve(ServerOptions options, const std::optional<HttpOptions>& http, int retainDays) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string error = MissingDirectory(options.db);
  if (!error.empty()) {
    Log("cannot open database %s: %s", DisplayDb(options.db).c_str(), error.c_str());
    return 1;
  }
  asio::io_context io(1);
  Server server(io, options);
  // The address first: a bad one is reported before any database is made.
  if (!server.Listen(error)) {
    Log("%s", error.c_str());
    return 1;
  }
  auto store = OpenStore(options.db, options.store, error);
  if (!store) {
    Log("cannot open database %s: %s", DisplayDb(options.db).c_str(), error.c_str());
    return 1;
  }
  server.Start(*store);
  std::unique_ptr<DashboardServer> page;
  if (http) {
    page = std::make_unique<DashboardServer>(*http, options.db);
    if (!StartPage(*page, *http)) {
      store->Stop();
      return 1;
    }
  }
  auto oldest = std::make_shared<OldestRegistrationMetric>(options.db);
  Metrics().SetReadings([oldest] { return oldest->Text(); });
  std::unique_ptr<Retention> retention;
  if (retainDays > 0) {
    RetentionOptions retain;
    retain.db = options.db;
    retain.days = retainDays;
    retention = std::make_unique<Retention>(retain);
    retention->Start();
  }
  io.run();
  if (page) page->Stop();
  if (retention) retention->Stop();
  Metrics().SetReadings(nullptr);
  store->Stop();
  Log("stopped");
  return 0;
}

int Export(int argc, char** argv) {
  ServerOptions defaults;
  std::string db = defaults.db;
  ExportOptions options;
  static const option kLong[] = {{"db", required_argument, nullptr, 'd'},
                                 {"format", required_argument, nullptr, 'f'},
                                 {"since", required_argument, nullptr, 's'},
                                 {"raw", no_argument, nullptr, 'r'},
                                 {"customer-code", required_argument, nullptr, 'c'},
                                 {"email", required_argument, nullptr, 'e'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  std::optional<Selection> person;
  bool json = false;
  opterr = 0;
  optind = 1;
  int c;
  while ((c = getopt_long(argc, argv, ":", kLong, nullptr)) != -1) {
    std::string_view value = optarg != nullptr ? optarg : "";
    switch (c) {
      case 'd':
        if (value.empty()) return UsageError("--db needs a path or URI");
        db = std::string(value);
        break;
      case 'f':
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
        break;
      case 's':
        if (!NormaliseSince(value, options.since)) {
          return UsageError("--since needs a UTC time such as 2026-12-12 or 2026-12-12T13:45:00Z");
        }
        break;
      case 'r':
        options.raw = true;
        break;
      case 'c':
      case 'e': {
        if (person) return UsageError("give one of --customer-code and --email");
        std::string error;
        if (c == 'c' && value.empty()) return UsageError("--customer-code needs a customer code");
        if (c == 'e' && !CheckEmailAddress(std::string(value), error)) return UsageError(error);
        person = Selection{c == 'c' ? Selection::Kind::kCustomerCode : Selection::Kind::kEmail,
                           std::string(value)};
        break;
      }
      case 'h':
        PrintUsage(stdout);
        return 0;
      default:
        return OptionError(c, argv);
    }
  }
  if (optind < argc) return ExtraArgumentError(argv);
  if (std::string why = DbPasswordError(db); !why.empty()) return UsageError(why);
  std::string error;
  if (person || json) {
    if (!person) return UsageError("--format json goes with --customer-code or --email");
    if (!json) return UsageError("--customer-code and --email go with --format json");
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
  if (ExportRegistrations(db, options, stdout, error) != 0) {
    std::fprintf(stderr, "plovrecv: export from %s: %s\n", DisplayDb(db).c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int RunPlovrecv(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "export") return Export(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "erase") return RunErase(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "purge") return RunPurge(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "dashboard") {
    return RunDashboard(argc - 1, argv + 1);
  }
  ServerOptions options;
  HttpOptions http;
  http.withReceiver = true;
  bool httpGiven = false;
  enum {
    kListen = 256,
    kDb,
    kDedupe,
    kMaxConnections,
    kMaxPerAddress,
    kLogin,
    kIdle,
    kSession,
    kStore,
    kStop,
    kRetain,
    kVersion,
    kHelp
  };
  static const std::vector<option> kLong =
      WithPageOptions({{"listen", required_argument, nullptr, kListen},
                       {"db", required_argument, nullptr, kDb},
                       {"dedupe-window", required_argument, nullptr, kDedupe},
                       {"max-connections", required_argument, nullptr, kMaxConnections},
                       {"max-per-address", required_argument, nullptr, kMaxPerAddress},
                       {"login-timeout", required_argument, nullptr, kLogin},
                       {"idle-timeout", required_argument, nullptr, kIdle},
                       {"session-timeout", required_argument, nullptr, kSession},
                       {"store-timeout", required_argument, nullptr, kStore},
                       {"stop-timeout", required_argument, nullptr, kStop},
                       {"retain-days", required_argument, nullptr, kRetain},
                       {"version", no_argument, nullptr, kVersion},
                       {"help", no_argument, nullptr, kHelp}});
  opterr = 0;
  optind = 1;
  int c;
  std::string error;
  int hours = 0;
  int retainDays = 0;
  while ((c = getopt_long(argc, argv, ":h", kLong.data(), nullptr)) != -1) {
    std::string_view value = optarg != nullptr ? optarg : "";
    if (auto status = ReadPageOption(c, value, http)) {
      if (*status != 0) return *status;
      httpGiven = httpGiven || c == kHttpOption;
      continue;
    }
    auto seconds = [&](const char* name, int& out) {
      return ParseCount(value, 1, 86400, out)
                 ? 0
                 : UsageError(std::string(name) + " needs seconds from 1 to 86400");
    };
    int rc = 0;
    switch (c) {
      case kListen:
        if (!ParseListen(value, options, error)) return UsageError(error);
        break;
      case kDb:
        if (value.empty()) return UsageError("--db needs a path or URI");
        options.db = std::string(value);
        break;
      case kDedupe:
        if (!ParseCount(value, 0, 87600, hours)) {
          return UsageError("--dedupe-window needs hours from 0 to 87600");
        }
        options.store.dedupeWindow = std::chrono::hours(hours);
        break;
      case kMaxConnections:
        if (!ParseCount(value, 1, 100000, options.maxConnections)) {
          return UsageError("--max-connections needs a number from 1 to 100000");
        }
        break;
      case kMaxPerAddress:
        if (!ParseCount(value, 1, 100000, options.maxPerAddress)) {
          return UsageError("--max-per-address needs a number from 1 to 100000");
        }
        break;
      case kLogin:
        rc = seconds("--login-timeout", options.loginSeconds);
        break;
      case kIdle:
        rc = seconds("--idle-timeout", options.idleSeconds);
        break;
      case kSession:
        rc = seconds("--session-timeout", options.sessionSeconds);
        break;
      case kStore:
        rc = seconds("--store-timeout", options.storeSeconds);
        break;
      case kStop:
        rc = seconds("--stop-timeout", options.stopSeconds);
        break;
      case kRetain:
        if (!ParseCount(value, 0, 36500, retainDays)) {
          return UsageError("--retain-days needs days from 1 to 36500 (0: keep all)");
        }
        break;
      case kVersion:
        std::printf("plovrecv %s\n", kPlovVersion);
        return 0;
      case 'h':
      case kHelp:
        PrintUsage(stdout);
        return 0;
      default:
        return OptionError(c, argv);
    }
    if (rc != 0) return rc;
  }
  if (optind < argc) return ExtraArgumentError(argv);
  if (std::string why = DbPasswordError(options.db); !why.empty()) return UsageError(why);
  if (!http.tokenFile.empty() && !httpGiven) {
    return UsageError("--http-token-file goes with --http");
  }
  if (int status = CheckPageOptions(http); status != 0) return status;
  // The page's connections never take the descriptors the callers need.
  http.reservedDescriptors = options.maxConnections + 32;
  return Serve(options, httpGiven ? std::optional<HttpOptions>(http) : std::nullopt, retainDays);
}

}  // namespace plovrecv
