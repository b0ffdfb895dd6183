#pragma once
// Log lines on stderr: "plovrecv: <UTC time> <text>", one write per line so
// that lines from the network and the writer thread never interleave. When
// stderr leads to the journal, the line is only <text>.

#include <string>

namespace plovrecv {

[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...);

// The current time as ISO 8601 UTC with milliseconds: 2026-12-12T13:45:00.123Z.
std::string UtcTimestamp();

}  // namespace plovrecv
