// plovcard: the electronic registration card.

#include <cstdio>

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
  machine.clock = &clock;
  host::AttachInventory(machine);
  auto serialPorts = host::AttachSerialPorts(machine);
  for (const std::string& problem : host::AttachPrinters(machine))
    std::fprintf(stderr, "plovcard: %s\n", problem.c_str());
  return plov::RunProgram(argc, argv);
}
