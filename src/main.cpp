// plovcard: the electronic registration card.

#include <cstdio>
#include <string>

#include "driver/program.h"
#include "host/host_devices.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
  host::HostDevices devices(pc::ThePc());
  // The other devices are taken only by a run that is going to show the
  // card: a finished card or -? touches no serial line and asks no print
  // server.
  auto attach = [&] {
    for (const std::string& problem : devices.AttachAll())
      std::fprintf(stderr, "plovcard: %s\n", problem.c_str());
  };
  return plov::RunProgram(argc, argv, attach);
}
