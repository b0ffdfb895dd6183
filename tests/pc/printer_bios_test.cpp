/*
 * Tests PrinterBios, which keeps up to three printer ports with attachable ScriptedPrinter
 * devices. The equipment word reports how many ports have a printer, and any service on a port
 * without one answers kPrinterTimeOut.
 */
#include "pc/printer_bios.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/scripted_printer.h"

namespace {

using testing_pc::ScriptedPrinter;

TEST(PrinterBios, EquipmentWordCountsTheAttachedPorts) {
  pc::PrinterBios bios;
  EXPECT_EQ(bios.EquipmentWord(), 0);
  bios.Attach(2, std::make_unique<ScriptedPrinter>());
  // The count of attached printers goes in bits 14 and up, whichever ports they sit on. Here one
  // printer on port 2 gives 1 << 14.
  EXPECT_EQ(bios.EquipmentWord(), 1 << 14);
  bios.Attach(0, std::make_unique<ScriptedPrinter>());
  bios.Attach(1, std::make_unique<ScriptedPrinter>());
  EXPECT_EQ(bios.EquipmentWord(), 3 << 14);
  // Attaching nullptr detaches the printer, so three attached printers drop to two.
  bios.Attach(1, nullptr);
  EXPECT_EQ(bios.EquipmentWord(), 2 << 14);
}

TEST(PrinterBios, PortsWithoutAPrinterTimeOutOnEveryService) {
  pc::PrinterBios bios;
  auto printer = std::make_unique<ScriptedPrinter>();
  ScriptedPrinter* lpt2 = printer.get();
  bios.Attach(1, std::move(printer));
  // -1 is out of range, and ports 0, 2 and 3 have nothing attached.
  for (int port : {-1, 0, 2, 3}) {
    EXPECT_EQ(bios.Status(port), pc::kPrinterTimeOut) << port;
    EXPECT_EQ(bios.Init(port), pc::kPrinterTimeOut) << port;
    EXPECT_EQ(bios.Write(port, 'A'), pc::kPrinterTimeOut) << port;
  }
  EXPECT_EQ(bios.Write(1, 'A'), ScriptedPrinter::kReady);
  EXPECT_EQ(lpt2->printed, "A");
}

}  // namespace
