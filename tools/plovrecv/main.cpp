// plovrecv: the publisher's receiving system for registrations by modem.
// `plovrecv --help` tells its options.

#include "plovrecv/cli/command_line.h"

int main(int argc, char** argv) {
  return plovrecv::RunPlovrecv(argc, argv);
}
