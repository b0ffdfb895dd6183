#pragma once
// The processor as a program sees it through its flags register and CPUID:
// PUSHF/POPF on the 16-bit FLAGS, PUSHFD/POPFD on the 32-bit EFLAGS, and
// CPUID by leaf. A write is answered by the processor the way the real one
// answers POPF: bits it holds fixed keep their value. The 32-bit operations
// and CPUID exist only on processors that have them; a program must not use
// them before it has found out that they are there.

#include <cstdint>

namespace pc {

inline constexpr uint16_t kFlagsHighNibble = 0xF000;  // FLAGS bits 12-15 (IOPL, NT, bit 15)
inline constexpr uint32_t kEflagsAc = 1u << 18;       // alignment check
inline constexpr uint32_t kEflagsId = 1u << 21;       // CPUID exists when this bit toggles

struct CpuidResult {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

class Cpu {
 public:
  virtual ~Cpu() = default;

  virtual uint16_t ReadFlags() = 0;
  virtual void WriteFlags(uint16_t value) = 0;
  virtual uint32_t ReadEflags() = 0;
  virtual void WriteEflags(uint32_t value) = 0;
  virtual CpuidResult Cpuid(uint32_t leaf) = 0;
};

}  // namespace pc
