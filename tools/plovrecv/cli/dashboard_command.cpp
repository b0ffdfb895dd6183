/*
 * Runs "plovrecv dashboard". It builds the page options plus --db and --help, reads and checks
 * them, and blocks SIGINT and SIGTERM. It then confirms the database opens, starts a
 * DashboardServer and waits on sigwait until one of those signals arrives before stopping the
 * page. ParseHttpAddress, CheckPageOptions and StartPage each handle one part of this. PageOptions
 * fills an HttpOptions that the rest of this code reads afterwards.
 */
#include "plovrecv/cli/dashboard_command.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>

#include "plovrecv/cli/command_args.h"
#include "plovrecv/log.h"
#include "plovrecv/protocol/server.h"
#include "plovrecv/store/registration_reader.h"
#include "plovrecv/store/registration_store.h"
#include "util/host_port.h"

namespace plovrecv {

// Unlike plovmodem's addresses, port 0 is accepted here; a non-numeric port or one above 65535
// gives the same message.
bool ParseHttpAddress(std::string_view text, HttpOptions& options, std::string& error) {
  const auto address = util::SplitHostPort(text);
  int port = 0;
  if (!address || !ParseCount(address->port, 0, 65535, port)) {
    error = "--http needs HOST:PORT (port 0 to 65535)";
    return false;
  }
  if (std::string hint = util::Ipv6BracketsError(*address); !hint.empty()) {
    error = "--http " + std::string(text) + ": " + hint;
    return false;
  }
  // http is written only after both checks pass, so a refused address leaves the earlier values in
  // place.
  options.host = address->host;
  options.port = static_cast<uint16_t>(port);
  return true;
}

OptionTable PageOptions(HttpOptions& http, bool& httpGiven) {
  // A reader's return value ends option reading with that status (2 from UsageError), and nullopt
  // lets reading go on.
  auto address = [&http, &httpGiven](std::string_view value) -> std::optional<int> {
    std::string error;
    if (!ParseHttpAddress(value, http, error)) return UsageError(error);
    httpGiven = true;
    return std::nullopt;
  };
  return {
      {"http", "HOST:PORT",
       "also serve the publisher's page (overview, survey\n"
       "charts, registrations, JSON under /api/, /metrics);\n"
       "on an address that is not loopback (127.0.0.0/8,\n"
       "::1, localhost) it needs",
       address},
      {"http-token-file", "PATH",
       "the secret (first line, 16 characters or more) that\n"
       "the page asks for: Authorization: Bearer, or its\n"
       "login form",
       TextReader(http.tokenFile, "--http-token-file needs a path")},
      {"http-threads", "N",
       "page requests that read the database at once\n"
       "(default " +
           std::to_string(http.threads) + ")",
       CountReader(1, 64, http.threads, "--http-threads needs a number from 1 to 64")},
      {"http-tls-cert", "FILE", "serve the page over TLS with this certificate",
       TextReader(http.tlsCert, "--http-tls-cert needs a file")},
      {"http-tls-key", "FILE",
       "(PEM, chain first) and this key; the session\n"
       "cookie is then Secure. Off 127.0.0.1 the page\n"
       "needs its token and TLS, or",
       TextReader(http.tlsKey, "--http-tls-key needs a file")},
      {"http-behind-proxy", "",
       "a TLS-terminating proxy in front of it (its\n"
       "X-Real-IP names the client)",
       FlagReader(http.behindProxy)},
      {"http-max-connections", "N",
       "page connections at once (default " + std::to_string(http.maxConnections) +
           "); when\n"
           "full, one from the address holding the most\n"
           "gives way",
       CountReader(8, 100000, http.maxConnections,
                   "--http-max-connections needs a number from 8 to 100000")},
      {"http-max-per-address", "N",
       "page connections at once from one address\n"
       "(default " +
           std::to_string(http.maxPerAddress) + ")",
       CountReader(1, 100000, http.maxPerAddress,
                   "--http-max-per-address needs a number from 1 to 100000")},
  };
}

int CheckPageOptions(const HttpOptions& options) {
  // Both or neither: a certificate without a key, or the reverse, gives status 2.
  if (options.tlsCert.empty() != options.tlsKey.empty()) {
    return UsageError("--http-tls-cert and --http-tls-key go together");
  }
  // Own TLS and --http-behind-proxy together give status 2; 0 means the combination is accepted.
  if (!options.tlsCert.empty() && options.behindProxy) {
    return UsageError("--http-behind-proxy is for a page without TLS of its own");
  }
  return 0;
}

bool StartPage(DashboardServer& page, const HttpOptions& options) {
  std::string error;
  if (!page.Start(error)) {
    Log("%s", error.c_str());
    return false;
  }
  std::string host =
      options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
  Log("page on %s://%s:%u/%s", page.scheme(), host.c_str(), static_cast<unsigned>(page.port()),
      options.tokenFile.empty() ? "" : " (token required)");
  return true;
}

int RunDashboard(int argc, char** argv) {
  ServerOptions defaults;
  std::string db = defaults.db;
  HttpOptions http;
  bool httpGiven = false;
  OptionTable table = PageOptions(http, httpGiven);
  // The copy is taken before --db and --help are added, so the help lists only the page options
  // and mentions --db in its usage line alone.
  const OptionTable pageOptions = table;
  table.push_back({"db", "DB", "", TextReader(db, "--db needs a path or URI")});
  table.push_back({"help", "", "", PrintReader([&] {
                     return "usage: plovrecv dashboard [--db DB] [--http HOST:PORT] "
                            "[--http-token-file PATH]\n"
                            "                          [--http-tls-cert FILE --http-tls-key "
                            "FILE]\n"
                            "Serves the publisher's page on its own (default 127.0.0.1:" +
                            std::to_string(http.port) +
                            "), reading the\n"
                            "database only.\n" +
                            OptionsHelp(pageOptions);
                   })});
  // A reader that stopped the parse, or --help, ends the command here with its status.
  if (auto status = ReadOptions(table, argc, argv)) return *status;
  if (int status = CheckPageOptions(http); status != 0) return status;

  // With SIGPIPE ignored, writing to a connection the client has closed returns an error instead
  // of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGINT and SIGTERM are waited for here; the page's threads inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The mask must be set before DashboardServer starts any thread; a thread without it could
  // receive SIGINT and be ended by the default action instead of sigwait.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A database that cannot be read at all is reported at once.
  std::string error;
  if (!RegistrationReader::Open(db, error)) {
    Log("cannot read database %s: %s", DisplayDb(db).c_str(), error.c_str());
    return 1;
  }
  DashboardServer page(http, db);
  if (!StartPage(page, http)) return 1;
  int signal = 0;
  // Blocks until SIGINT or SIGTERM arrives; which of the two came is not used.
  sigwait(&stopSignals, &signal);
  page.Stop();
  Log("stopped");
  return 0;
}

}  // namespace plovrecv
