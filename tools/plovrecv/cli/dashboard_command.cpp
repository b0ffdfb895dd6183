#include "plovrecv/cli/dashboard_command.h"

#include <getopt.h>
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

const char kHttpOptionsHelp[] =
    "  --http HOST:PORT            also serve the publisher's page (overview, survey\n"
    "                              charts, registrations, JSON under /api/, /metrics);\n"
    "                              on an address that is not loopback (127.0.0.0/8,\n"
    "                              ::1, localhost) it needs\n"
    "  --http-token-file PATH      the secret (first line, 16 characters or more) that\n"
    "                              the page asks for: Authorization: Bearer, or its\n"
    "                              login form\n"
    "  --http-threads N            page requests that read the database at once\n"
    "                              (default 8)\n"
    "  --http-tls-cert FILE        serve the page over TLS with this certificate\n"
    "  --http-tls-key FILE         (PEM, chain first) and this key; the session\n"
    "                              cookie is then Secure. Off 127.0.0.1 the page\n"
    "                              needs its token and TLS, or\n"
    "  --http-behind-proxy         a TLS-terminating proxy in front of it (its\n"
    "                              X-Real-IP names the client)\n"
    "  --http-max-connections N    page connections at once (default 256); when\n"
    "                              full, one from the address holding the most\n"
    "                              gives way\n"
    "  --http-max-per-address N    page connections at once from one address\n"
    "                              (default 32)\n";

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
  options.host = address->host;
  options.port = static_cast<uint16_t>(port);
  return true;
}

std::vector<option> WithPageOptions(std::initializer_list<option> own) {
  std::vector<option> table(own);
  table.push_back({"http", required_argument, nullptr, kHttpOption});
  table.push_back({"http-token-file", required_argument, nullptr, kHttpTokenOption});
  table.push_back({"http-threads", required_argument, nullptr, kHttpThreadsOption});
  table.push_back({"http-tls-cert", required_argument, nullptr, kHttpTlsCertOption});
  table.push_back({"http-tls-key", required_argument, nullptr, kHttpTlsKeyOption});
  table.push_back({"http-behind-proxy", no_argument, nullptr, kHttpBehindProxyOption});
  table.push_back({"http-max-connections", required_argument, nullptr, kHttpMaxConnectionsOption});
  table.push_back({"http-max-per-address", required_argument, nullptr, kHttpMaxPerAddressOption});
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

std::optional<int> ReadPageOption(int c, std::string_view value, HttpOptions& options) {
  std::string error;
  switch (c) {
    case kHttpOption:
      if (!ParseHttpAddress(value, options, error)) return UsageError(error);
      return 0;
    case kHttpTokenOption:
      if (value.empty()) return UsageError("--http-token-file needs a path");
      options.tokenFile = std::string(value);
      return 0;
    case kHttpThreadsOption:
      if (!ParseCount(value, 1, 64, options.threads)) {
        return UsageError("--http-threads needs a number from 1 to 64");
      }
      return 0;
    case kHttpTlsCertOption:
      if (value.empty()) return UsageError("--http-tls-cert needs a file");
      options.tlsCert = std::string(value);
      return 0;
    case kHttpTlsKeyOption:
      if (value.empty()) return UsageError("--http-tls-key needs a file");
      options.tlsKey = std::string(value);
      return 0;
    case kHttpBehindProxyOption:
      options.behindProxy = true;
      return 0;
    case kHttpMaxConnectionsOption:
      if (!ParseCount(value, 8, 100000, options.maxConnections)) {
        return UsageError("--http-max-connections needs a number from 8 to 100000");
      }
      return 0;
    case kHttpMaxPerAddressOption:
      if (!ParseCount(value, 1, 100000, options.maxPerAddress)) {
        return UsageError("--http-max-per-address needs a number from 1 to 100000");
      }
      return 0;
    default:
      return std::nullopt;
  }
}

int CheckPageOptions(const HttpOptions& options) {
  if (options.tlsCert.empty() != options.tlsKey.empty()) {
    return UsageError("--http-tls-cert and --http-tls-key go together");
  }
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
  enum { kDb = 256, kHelp };
  static const std::vector<option> kLong = WithPageOptions(
      {{"db", required_argument, nullptr, kDb}, {"help", no_argument, nullptr, kHelp}});
  opterr = 0;
  optind = 1;
  int c;
  std::string error;
  while ((c = getopt_long(argc, argv, ":", kLong.data(), nullptr)) != -1) {
    std::string_view value = optarg != nullptr ? optarg : "";
    if (auto status = ReadPageOption(c, value, http)) {
      if (*status != 0) return *status;
      continue;
    }
    switch (c) {
      case kDb:
        if (value.empty()) return UsageError("--db needs a path or URI");
        db = std::string(value);
        break;
      case kHelp:
        std::printf(
            "usage: plovrecv dashboard [--db DB] [--http HOST:PORT] [--http-token-file PATH]\n"
            "                          [--http-tls-cert FILE --http-tls-key FILE]\n"
            "Serves the publisher's page on its own (default 127.0.0.1:%u), reading the\n"
            "database only.\n%s",
            static_cast<unsigned>(http.port), kHttpOptionsHelp);
        return 0;
      default:
        return OptionError(c, argv);
    }
  }
  if (optind < argc) return ExtraArgumentError(argv);
  if (int status = CheckPageOptions(http); status != 0) return status;

  std::signal(SIGPIPE, SIG_IGN);
  // SIGINT and SIGTERM are waited for here; the page's threads inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A database that cannot be read at all is reported at once.
  if (!RegistrationReader::Open(db, error)) {
    Log("cannot read database %s: %s", DisplayDb(db).c_str(), error.c_str());
    return 1;
  }
  DashboardServer page(http, db);
  if (!StartPage(page, http)) return 1;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  page.Stop();
  Log("stopped");
  return 0;
}

}  // namespace plovrecv
