// Built, never run: the card's program linked with the system's layers and
// nothing of the Linux host. It links only while every device the system
// uses (screen, keyboard, clock, ports, printers, disk and file services)
// comes through the virtual PC.

#include "driver/program.h"

int main(int argc, char** argv) {
  return plov::RunProgram(argc, argv, nullptr);
}
