#pragma once
// plovrecv's commands for a person's requests and for retention:
// `plovrecv erase` and `plovrecv purge`.

namespace plovrecv {

// plovrecv erase --db DB (--id N | --customer-code CODE | --email ADDRESS) [--dry-run]
int RunErase(int argc, char** argv);

// plovrecv purge --db DB --before DATE [--dry-run]
int RunPurge(int argc, char** argv);

}  // namespace plovrecv
