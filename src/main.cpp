// plovcard: the electronic registration card.

#include "driver/program.h"
#include "host/attach_inventory.h"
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
  return plov::RunProgram(argc, argv);
}
