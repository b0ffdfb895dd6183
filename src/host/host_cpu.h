#pragma once
// The host's own processor behind the virtual PC's flags register and CPUID.
//
// On x86-64 every flags write is carried out by the real processor: one
// POPFQ with the written NT, AC and ID bits, a PUSHFQ to see what stuck, and
// the previous flags put back, all in one instruction sequence so that no
// other code ever runs with the program's bits in force (an AC bit left set
// would make every unaligned access of the process fault). The bits that
// stuck are what later reads report. IOPL (bits 12-13) can't be changed in
// 64-bit user mode; the host keeps it as real mode does, as the program last
// wrote it. Bit 15 reads 0 as on every processor since the 80386. The
// trace, interrupt and other system bits are never written. CPUID is the
// real instruction.
//
// On other architectures the host's processor is a model: a processor with
// CPUID that does not call itself Intel's.

#include <cstdint>
#include <memory>

#include "pc/cpu.h"

namespace host {

class HostCpu : public pc::Cpu {
 public:
  HostCpu();
  ~HostCpu() override;

  uint16_t ReadFlags() override;
  void WriteFlags(uint16_t value) override;
  uint32_t ReadEflags() override;
  void WriteEflags(uint32_t value) override;
  pc::CpuidResult Cpuid(uint32_t leaf) override;

 private:
  uint32_t Current();

  uint32_t iopl_ = 0;               // bits 12-13 as last written
  uint32_t held_ = 0;               // NT, AC and ID as the processor took them at the last write
  std::unique_ptr<pc::Cpu> model_;  // off x86-64 only
};

}  // namespace host
