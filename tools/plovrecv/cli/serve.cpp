/*
 * Runs the receiver until its io_context stops. It checks the SQLite file's directory, binds the
 * listening address, opens the store, starts the protocol server and, when asked, the dashboard
 * page. It then registers the oldest-registration metric and, for a positive retainDays,
 * retention. The order matters: the address is bound before the store opens so that a bad address
 * fails without creating a database. After io.run() returns, the page, retention, the metric
 * readings and finally the store are stopped.
 */
#include "plovrecv/cli/serve.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "plovrecv/cli/dashboard_command.h"
#include "plovrecv/log.h"
#include "plovrecv/protocol/process_metrics.h"
#include "plovrecv/protocol/receiver_metrics.h"
#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/retention.h"

namespace plovrecv {

namespace {

// Why an SQLite file cannot be made at path because of its directory; empty
// when the directory is there (or the database is on PostgreSQL).
std::string MissingDirectory(const std::string& db) {
  // A PostgreSQL URI has no directory to check.
  if (IsPostgresUri(db)) return {};
  const std::filesystem::path directory = std::filesystem::path(db).parent_path();
  std::error_code error;
  // A bare file name has an empty parent and lives in the current directory. The error_code
  // overloads report failures instead of throwing, and a failed check falls through to the tests
  // below.
  if (directory.empty() || std::filesystem::is_directory(directory, error)) return {};
  if (std::filesystem::exists(directory, error)) {
    return directory.string() + " is not a directory";
  }
  return "the directory " + directory.string() + " does not exist; create it first (mkdir -p " +
         directory.string() + ")";
}

}  // namespace

int Serve(ServerOptions options, const std::optional<HttpOptions>& http, int retainDays) {
  // Writing to a socket the peer closed then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::string error = MissingDirectory(options.db);
  if (!error.empty()) {
    Log("cannot open database %s: %s", DisplayDb(options.db).c_str(), error.c_str());
    return 1;
  }
  // The concurrency hint of 1 matches the single thread that calls io.run().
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
    // The store is already running, so it is stopped before the failed start returns 1.
    if (!StartPage(*page, *http)) {
      store->Stop();
      return 1;
    }
  }
  auto oldest = std::make_shared<OldestRegistrationMetric>(options.db);
  // The closure keeps the metric alive for as long as the readings are set; they are cleared below
  // before the store stops.
  Metrics().SetReadings([oldest] { return oldest->Text(); });
  std::unique_ptr<Retention> retention;
  if (retainDays > 0) {
    RetentionOptions retain;
    retain.db = options.db;
    retain.days = retainDays;
    retention = std::make_unique<Retention>(retain);
    retention->Start();
  }
  // Blocks until the io_context runs out of work or is stopped; everything after it is shutdown.
  io.run();
  if (page) page->Stop();
  if (retention) retention->Stop();
  Metrics().SetReadings(nullptr);
  store->Stop();
  Log("stopped");
  return 0;
}

}  // namespace plovrecv
