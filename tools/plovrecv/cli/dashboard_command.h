#pragma once
// The page's part of the command line: `plovrecv dashboard ...` on its own,
// and the --http options beside the receiver.

#include <getopt.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovrecv/web/http_server.h"

namespace plovrecv {

// `plovrecv dashboard [--db DB] [--http HOST:PORT] [page options]`; argv[0]
// is "dashboard". Returns the exit status.
int RunDashboard(int argc, char** argv);

// HOST:PORT (an IPv6 host in brackets) into the page's options; false and
// error when it is not one.
bool ParseHttpAddress(std::string_view text, HttpOptions& options, std::string& error);

// The page's options, read the same way by the receiver and by `dashboard`:
// getopt_long's codes for them, a long-option table of a command's own
// options followed by them (and the table's end), and the reading of one.
enum PageOption {
  kHttpOption = 512,
  kHttpTokenOption,
  kHttpThreadsOption,
  kHttpTlsCertOption,
  kHttpTlsKeyOption,
  kHttpBehindProxyOption,
  kHttpMaxConnectionsOption,
  kHttpMaxPerAddressOption,
};
std::vector<option> WithPageOptions(std::initializer_list<option> own);
// Nothing when c is not a page option; else 0, or the exit status of the
// usage error written.
std::optional<int> ReadPageOption(int c, std::string_view value, HttpOptions& options);
// The usage error's exit status when the page's options do not go together
// (a certificate without its key ...), else 0.
int CheckPageOptions(const HttpOptions& options);

// Starts the page and logs its address; false (and the reason logged) when it
// may not or cannot be served.
bool StartPage(DashboardServer& page, const HttpOptions& options);

// The help text of the page's options.
extern const char kHttpOptionsHelp[];

}  // namespace plovrecv
