#pragma once
// `plovrecv export`: the registrations as JSON Lines or CSV, or one person's
// as a JSON document.

namespace plovrecv {

// argv[0] is "export". Returns the exit status.
int RunExport(int argc, char** argv);

}  // namespace plovrecv
