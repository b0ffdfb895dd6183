#pragma once
// The page's part of the command line: `plovrecv dashboard ...` on its own,
// and the --http options beside the receiver.

#include <optional>
#include <string>
#include <string_view>

#include "http_server.h"

namespace plovrecv {

// `plovrecv dashboard [--db DB] [--http HOST:PORT] [--http-token-file PATH]
// [--http-threads N]`; argv[0] is "dashboard". Returns the exit status.
int RunDashboard(int argc, char** argv);

// HOST:PORT (an IPv6 host in brackets) into the page's options; false and
// error when it is not one.
bool ParseHttpAddress(std::string_view text, HttpOptions& options, std::string& error);

// Starts the page and logs its address; false (and the reason logged) when it
// may not or cannot be served.
bool StartPage(DashboardServer& page, const HttpOptions& options);

// The help text of the page's options.
extern const char kHttpOptionsHelp[];

}  // namespace plovrecv
