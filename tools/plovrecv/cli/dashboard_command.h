#pragma once
// The page's part of the command line: `plovrecv dashboard ...` on its own,
// and the --http options beside the receiver.

#include <string>
#include <string_view>
#include <vector>

#include "plovrecv/cli/option_table.h"
#include "plovrecv/web/http_server.h"

namespace plovrecv {

// `plovrecv dashboard [--db DB] [--http HOST:PORT] [page options]`; argv[0]
// is "dashboard". Returns the exit status.
int RunDashboard(int argc, char** argv);

// HOST:PORT (an IPv6 host in brackets) into the page's options; false and
// error when it is not one.
bool ParseHttpAddress(std::string_view text, HttpOptions& options, std::string& error);

// The page's options, read the same way by the receiver and by `dashboard`,
// into http; --http also sets httpGiven.
OptionTable PageOptions(HttpOptions& http, bool& httpGiven);
// The usage error's exit status when the page's options do not go together
// (a certificate without its key ...), else 0.
int CheckPageOptions(const HttpOptions& options);

// Starts the page and logs its address; false (and the reason logged) when it
// may not or cannot be served.
bool StartPage(DashboardServer& page, const HttpOptions& options);

}  // namespace plovrecv
