#pragma once
// The receiver at work: the PLOV port, the store, the page beside it when
// asked for, the retention and the metrics' readings, until SIGINT or SIGTERM.

#include <optional>

#include "plovrecv/protocol/server.h"
#include "plovrecv/web/http_server.h"

namespace plovrecv {

// Returns the exit status: 0 after a stop, 1 when something could not be
// started (the reason logged). retainDays 0 keeps every registration.
int Serve(ServerOptions options, const std::optional<HttpOptions>& http, int retainDays);

}  // namespace plovrecv
