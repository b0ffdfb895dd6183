#pragma once
// Processors of the PC family as their flags register and CPUID answer, for
// tests and for hosts whose own processor is not an x86:
//   8088/8086: FLAGS bits 12-15 always read 1;
//   80286 in real mode: bits 12-15 always read 0;
//   80386: bits 12-14 writable (bit 15 reads 0), EFLAGS, no AC bit;
//   80486: AC writable; with CPUID also the ID bit, and CPUID answers;
//   later processors: as the 80486 with CPUID, with their own CPUID answers.
// An instruction the processor does not have (a 32-bit flags operation before
// the 80386, CPUID without the ID bit) is counted as a fault and does
// nothing, so a test can tell that a program used it too early.

#include <cstdint>
#include <string>

#include "pc/cpu.h"

namespace pc {

class ProcessorModel : public Cpu {
 public:
  enum class Kind {
    k8088,
    k80286,
    k80386,
    k80486,
    k80486WithCpuid,  // an Intel 80486 of the CPUID generation: family 4
    kIntelFamily5,    // a Pentium
    kCurrentIntel,    // family 6
    kCurrentAmd,      // family 15 with an extended family
  };

  explicit ProcessorModel(Kind kind);
  // A processor with CPUID and these answers: vendor text (12 characters),
  // highest standard leaf, EAX of leaf 1.
  ProcessorModel(const char* vendor, uint32_t maxLeaf, uint32_t leaf1Eax);

  uint16_t ReadFlags() override;
  void WriteFlags(uint16_t value) override;
  uint32_t ReadEflags() override;
  void WriteEflags(uint32_t value) override;
  CpuidResult Cpuid(uint32_t leaf) override;

  int faults = 0;      // operations this processor does not have
  int wideOps = 0;     // 32-bit flag operations
  int cpuidCalls = 0;  // CPUID executions

 private:
  enum class Flags { k8086, k286, k386, k486 };
  uint16_t Stick16(uint16_t value) const;

  Flags flagsKind_ = Flags::k486;
  bool hasId_ = false;
  std::string vendor_;
  uint32_t maxLeaf_ = 0;
  uint32_t leaf1Eax_ = 0;
  uint32_t eflags_ = 0x0202;  // IF set, as in DOS
};

}  // namespace pc
