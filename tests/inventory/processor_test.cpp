/*
 * Runs plov's processor detection against a table of modelled chips attached to a FakePc, checking
 * the class, the flag bits and the text ProcessorFlags and ProcessorText give. The model counts
 * faults and keeps a flags register, so each case also shows that detection used only instructions
 * the chip has and left the flags as it found them.
 */
#include "inventory/processor.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/processor_model.h"
#include "support/fake_platform.h"

namespace {

using Kind = pc::ProcessorModel::Kind;

struct ProcessorCase {
  const char* name;
  pc::ProcessorModel model;
  int processorClass;
  int flags;
  const char* text;
};

// Flag bits go 08h, 10h, 20h, 40h, 80h for classes 1 to 5, and 02h with text Unknown for class 6;
// an AMD chip, an Intel one built with 0 where the others give 1, or a lower-case vendor string
// stops at the 80486.
const ProcessorCase kProcessors[] = {
    {"8088", pc::ProcessorModel(Kind::k8088), 1, 0x08, "8086"},
    {"80286", pc::ProcessorModel(Kind::k80286), 2, 0x10, "80286"},
    {"80386", pc::ProcessorModel(Kind::k80386), 3, 0x20, "80386"},
    {"80486", pc::ProcessorModel(Kind::k80486), 4, 0x40, "80486"},
    {"80486WithCpuid", pc::ProcessorModel(Kind::k80486WithCpuid), 4, 0x40, "80486"},
    {"IntelFamily5", pc::ProcessorModel(Kind::kIntelFamily5), 5, 0x80, "80586"},
    {"CurrentIntel", pc::ProcessorModel(Kind::kCurrentIntel), 6, 0x02, "Unknown"},
    {"CurrentAmd", pc::ProcessorModel(Kind::kCurrentAmd), 4, 0x40, "80486"},
    {"IntelWithoutLeafOne", pc::ProcessorModel("GenuineIntel", 0, 0x00000543), 4, 0x40, "80486"},
    {"IntelLowerCaseVendor", pc::ProcessorModel("genuineintel", 1, 0x00000543), 4, 0x40, "80486"},
};

class Processor : public testing::TestWithParam<ProcessorCase> {};

TEST_P(Processor, ClassFlagsAndTextWithoutInstructionsItLacks) {
  testing_pc::FakePc fake;
  pc::ProcessorModel cpu = GetParam().model;
  fake.pc.cpu = &cpu;
  // Kept so the flags register can be compared once detection is done.
  const uint16_t flagsBefore = cpu.ReadFlags();

  EXPECT_EQ(plov::DetectProcessorClass(), GetParam().processorClass);
  const int flags = plov::ProcessorFlags();
  EXPECT_EQ(flags, GetParam().flags);
  EXPECT_STREQ(plov::ProcessorText(flags), GetParam().text);

  // No 32-bit flags before the 80386, no CPUID where the ID bit is fixed.
  EXPECT_EQ(cpu.faults, 0);
  EXPECT_EQ(cpu.ReadFlags(), flagsBefore);
}

INSTANTIATE_TEST_SUITE_P(Models, Processor, testing::ValuesIn(kProcessors),
                         [](const testing::TestParamInfo<ProcessorCase>& test) {
                           return std::string(test.param.name);
                         });

// With no cpu attached detection gives class 0 and flags that read as Unknown.
TEST(Processor, NoProcessorAttachedIsUnknown) {
  testing_pc::FakePc fake;
  EXPECT_EQ(plov::DetectProcessorClass(), 0);
  EXPECT_STREQ(plov::ProcessorText(plov::ProcessorFlags()), "Unknown");
}

TEST(ProcessorText, CoprocessorBitPlaysNoPart) {
  // 0x41 is the 80486 bit with bit 0 added and still reads 80486; 0x03 has none of the bits 08h to
  // 80h and reads Unknown.
  EXPECT_STREQ(plov::ProcessorText(0x41), "80486");
  EXPECT_STREQ(plov::ProcessorText(0x03), "Unknown");
}

}  // namespace
