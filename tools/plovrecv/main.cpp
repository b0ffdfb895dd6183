// plovrecv: the publisher's receiving system for registrations by modem.
//
//   plovrecv [--listen HOST:PORT] [--db PATH] [--max-connections N]
//            [--idle-timeout SECONDS] [--session-timeout SECONDS]
//            [--http HOST:PORT [--http-token-file PATH]]
//   plovrecv dashboard [--db PATH] [--http HOST:PORT] [--http-token-file PATH]
//   plovrecv export [--db PATH]

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http_server.h"
#include "json_export.h"
#include "log.h"
#include "read_connection.h"
#include "registration_store.h"
#include "server.h"

namespace {

constexpr char kUsage[] =
    "usage: plovrecv [--listen HOST:PORT] [--db PATH] [--max-connections N]\n"
    "                [--idle-timeout SECONDS] [--session-timeout SECONDS]\n"
    "                [--http HOST:PORT [--http-token-file PATH]]\n"
    "       plovrecv dashboard [--db PATH] [--http HOST:PORT] [--http-token-file PATH]\n"
    "       plovrecv export [--db PATH]\n"
    "Receives registrations by the PLOV protocol and stores them in an SQLite\n"
    "database (default plovrecv.db, listening on 127.0.0.1:6400); `export`\n"
    "prints the stored registrations as JSON Lines. --http serves the\n"
    "publisher's page beside the receiver; `dashboard` serves it alone\n"
    "(default 127.0.0.1:6480), reading the database only. On an address\n"
    "other than loopback the page needs --http-token-file.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "plovrecv: %s\n%s", message.c_str(), kUsage);
  return 2;
}

bool ParseCount(std::string_view text, int low, int high, int& value) {
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

// HOST:PORT, with an IPv6 host in brackets.
bool ParseHostPort(std::string_view text, std::string& hostOut, uint16_t& portOut) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  int port = 0;
  if (!ParseCount(text.substr(colon + 1), 0, 65535, port)) return false;
  hostOut = std::string(host);
  portOut = static_cast<uint16_t>(port);
  return true;
}

bool ParseListen(std::string_view text, plovrecv::ServerOptions& options) {
  return ParseHostPort(text, options.host, options.port);
}

// Starts the page; logs its address, or why it cannot be served.
bool StartPage(plovrecv::DashboardServer& page, const plovrecv::HttpOptions& http) {
  std::string error;
  if (!page.Start(error)) {
    plovrecv::Log("%s", error.c_str());
    return false;
  }
  std::string host = http.host.find(':') != std::string::npos ? "[" + http.host + "]" : http.host;
  plovrecv::Log("page on http://%s:%u/%s", host.c_str(), static_cast<unsigned>(page.port()),
                http.tokenFile.empty() ? "" : " (token required)");
  return true;
}

int Dashboard(const plovrecv::ServerOptions& options, const plovrecv::HttpOptions& http) {
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the page's threads inherit this
  std::string error;
  // Fail early and clearly when the database cannot be read at all.
  if (!plovrecv::OpenReadConnection(options.dbPath, error)) {
    plovrecv::Log("cannot read database %s: %s", options.dbPath.c_str(), error.c_str());
    return 1;
  }
  plovrecv::DashboardServer page(http, options.dbPath);
  if (!StartPage(page, http)) return 1;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  page.Stop();
  plovrecv::Log("stopped");
  return 0;
}

int Serve(const plovrecv::ServerOptions& options,
          const std::optional<plovrecv::HttpOptions>& http) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string error;
  auto store = plovrecv::RegistrationStore::Open(options.dbPath, error);
  if (!store) {
    plovrecv::Log("cannot open database %s: %s", options.dbPath.c_str(), error.c_str());
    return 1;
  }
  asio::io_context io(1);
  plovrecv::Server server(io, options, *store);
  server.HandleSignals();
  if (!server.Listen(error)) {
    plovrecv::Log("%s", error.c_str());
    return 1;
  }
  std::unique_ptr<plovrecv::DashboardServer> page;
  if (http) {
    page = std::make_unique<plovrecv::DashboardServer>(*http, options.dbPath);
    if (!StartPage(*page, *http)) return 1;
  }
  io.run();
  if (page) page->Stop();
  store->Stop();
  plovrecv::Log("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  plovrecv::ServerOptions options;
  plovrecv::HttpOptions http;
  bool httpGiven = false;
  bool exportMode = false;
  bool dashboardMode = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "export" && i == 1) {
      exportMode = true;
    } else if (arg == "dashboard" && i == 1) {
      dashboardMode = true;
    } else if (arg == "--http" && !exportMode) {
      if (!value(v) || !ParseHostPort(v, http.host, http.port)) {
        return UsageError("--http needs HOST:PORT");
      }
      httpGiven = true;
    } else if (arg == "--http-token-file" && !exportMode) {
      if (!value(v) || v.empty()) return UsageError("--http-token-file needs a path");
      http.tokenFile = std::string(v);
    } else if (arg == "--http-threads" && !exportMode) {
      if (!value(v) || !ParseCount(v, 1, 64, http.threads)) {
        return UsageError("--http-threads needs a number from 1 to 64");
      }
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--db") {
      if (!value(v) || v.empty()) return UsageError("--db needs a path");
      options.dbPath = std::string(v);
    } else if (arg == "--listen" && !exportMode && !dashboardMode) {
      if (!value(v) || !ParseListen(v, options)) return UsageError("--listen needs HOST:PORT");
    } else if (arg == "--max-connections" && !exportMode) {
      if (!value(v) || !ParseCount(v, 1, 100000, options.maxConnections)) {
        return UsageError("--max-connections needs a number from 1 to 100000");
      }
    } else if (arg == "--idle-timeout" && !exportMode) {
      if (!value(v) || !ParseCount(v, 1, 86400, options.idleSeconds)) {
        return UsageError("--idle-timeout needs seconds from 1 to 86400");
      }
    } else if (arg == "--session-timeout" && !exportMode) {
      if (!value(v) || !ParseCount(v, 1, 86400, options.sessionSeconds)) {
        return UsageError("--session-timeout needs seconds from 1 to 86400");
      }
    } else {
      return UsageError("unknown argument " + std::string(arg));
    }
  }
  if (dashboardMode) return Dashboard(options, http);
  if (!http.tokenFile.empty() && !httpGiven) {
    return UsageError("--http-token-file goes with --http");
  }
  if (!exportMode) {
    http.withReceiver = true;
    return Serve(options, httpGiven ? std::optional(http) : std::nullopt);
  }

  std::string error;
  if (plovrecv::ExportJsonLines(options.dbPath, stdout, error) != 0) {
    std::fprintf(stderr, "plovrecv: export from %s: %s\n", options.dbPath.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
