/*
 * Tests reading extended memory from the CMOS through the index and data ports of a fake machine,
 * the megabyte figure MemoryMbPreset makes of that reading, and the Cmos device itself on the port
 * bus. CmosOnBus puts a Cmos on the FakePc's ports, and its port read and write counts show how
 * many registers each call touched.
 */
#include "inventory/memory.h"

#include <gtest/gtest.h>

#include "pc/cmos.h"
#include "pc/ports.h"
#include "support/cmos_bus.h"
#include "support/fake_platform.h"

namespace {

TEST(ExtendedMemoryKb, ReadsLowAndHighBytesThroughThePorts) {
  testing_pc::FakePc fake;
  testing_pc::CmosOnBus bus(fake.pc);
  pc::Cmos& cmos = bus.cmos;
  cmos.SetExtendedMemoryKb(15360);
  cmos.Set(0x32, 0x99);  // a neighbour that must not be read
  EXPECT_EQ(plov::ExtendedMemoryKb(), 15360);
  // One index write and one data read per byte, low then high; the neighbour at 32h is never
  // selected.
  EXPECT_EQ(cmos.portWrites, 2);
  EXPECT_EQ(cmos.portReads, 2);
}

TEST(MemoryMbPreset, FiguresForReadings) {
  struct Case {
    uint16_t reading;
    int figure;
    int portReads;  // a reading of 0 is taken twice
  };
  // The figure is the reading in KB divided by 1000, plus one: 3072 gives 4, 15360 gives 16, 999
  // gives 1, 65535 gives 66; a reading of 0 is read a second time and then counts as 1.
  const Case cases[] = {
      {0, 1, 4},    {3072, 4, 2},   {7168, 8, 2},   {15360, 16, 2}, {999, 1, 2},
      {1000, 2, 2}, {32767, 33, 2}, {32768, 33, 2}, {65534, 66, 2}, {65535, 66, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    testing_pc::FakePc fake;
    testing_pc::CmosOnBus bus(fake.pc);
    bus.cmos.SetExtendedMemoryKb(c.reading);
    EXPECT_EQ(plov::MemoryMbPreset(), c.figure);
    EXPECT_EQ(bus.cmos.portReads, c.portReads);
  }
}

TEST(MemoryMbPreset, NoCmosReadsAllOnes) {
  testing_pc::FakePc fake;
  // With no CMOS on the bus both bytes read FFh, so 65535 KB and a figure of 66.
  EXPECT_EQ(plov::ExtendedMemoryKb(), 0xFFFF);
  EXPECT_EQ(plov::MemoryMbPreset(), 66);
}

TEST(Cmos, IndexPortIgnoresTheNmiBit) {
  pc::Cmos cmos;
  // The top bit written to the index port is dropped, so 0x80 | 0x31 selects register 31h.
  cmos.Out(pc::kCmosIndexPort, 0x80 | 0x31);
  cmos.Out(pc::kCmosDataPort, 0x3C);
  EXPECT_EQ(cmos.Get(0x31), 0x3C);
  EXPECT_EQ(cmos.In(0x72), 0xFF);
}

TEST(Cmos, IsADeviceOnTheBusAt70hAnd71hOnly) {
  pc::Pc machine;
  pc::PortSpace ports(machine);
  pc::Cmos cmos;
  ASSERT_TRUE(ports.Claim(pc::kCmosIndexPort, pc::kCmosPortCount, &cmos));
  EXPECT_FALSE(ports.Claim(pc::kCmosDataPort, 1, &cmos)) << "71h is taken";
  EXPECT_TRUE(ports.Claim(0x72, 1, &cmos)) << "72h is not";
  ports.Release(&cmos);
  ASSERT_TRUE(ports.Claim(pc::kCmosIndexPort, pc::kCmosPortCount, &cmos));
  cmos.Set(0x10, 0x42);
  ports.outb(0x70, 0x10);
  EXPECT_EQ(ports.inb(0x71), 0x42);
  ports.outb(0x71, 0x24);
  EXPECT_EQ(cmos.Get(0x10), 0x24);
  // 72h stays outside the device's two ports and reads FFh.
  EXPECT_EQ(ports.inb(0x72), 0xFF);
}

}  // namespace
