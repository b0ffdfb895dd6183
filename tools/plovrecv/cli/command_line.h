#pragma once
// plovrecv's command line: the receiver and its `export` command.

namespace plovrecv {

// Runs plovrecv with its arguments; returns the exit status (0 done, 1
// failure, 2 bad usage).
int RunPlovrecv(int argc, char** argv);

}  // namespace plovrecv
