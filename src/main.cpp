// plovcard: the electronic registration card.

#include <cstdio>
#include <memory>
#include <string>

#include "driver/program.h"
#include "host/attach_inventory.h"
#include "host/printers.h"
#include "host/serial_ports.h"
#include "host/terminal.h"
#include "host/wall_clock.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
  host::Terminal terminal;
  host::WallClock clock;
  pc::Pc& machine = pc::ThePc();
  machine.platform = &terminal;
  machine.mouse = terminal.mouse();
  machine.clock = &clock;
  // The devices are taken only by a run that is going to show the card: a
  // finished card or -? touches no serial line and asks no print server.
  std::unique_ptr<host::SerialPorts> serialPorts;
  auto attach = [&] {
    host::AttachInventory(machine);
    serialPorts = host::AttachSerialPorts(machine);
    for (const std::string& problem : host::AttachPrinters(machine))
      std::fprintf(stderr, "plovcard: %s\n", problem.c_str());
  };
  return plov::RunProgram(argc, argv, attach);
}
