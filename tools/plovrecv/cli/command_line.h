#pragma once
// plovrecv's command line: the receiver, or the command its first word names
// (export, erase, purge, dashboard).

namespace plovrecv {

// Runs plovrecv with its arguments; returns the exit status (0 done, 1
// failure, 2 bad usage).
int RunPlovrecv(int argc, char** argv);

}  // namespace plovrecv
