#pragma once
// The receiver's own command line: `plovrecv [OPTION]...`.

#include <string>

namespace plovrecv {

// Reads the receiver's options and serves; returns the exit status.
int RunReceiver(int argc, char** argv);

// plovrecv's help: every command's synopsis, the receiver's options, the
// fixed limits and what export does.
std::string ReceiverHelp();

}  // namespace plovrecv
