/*
 * Tells the processor's class by which flag bits it lets change. It moves to 32-bit flags and
 * CPUID only after the earlier steps have proved they exist. ProcessorFlags turns the class into
 * one bit, and ProcessorText turns that bit into text.
 */
#include "inventory/processor.h"

#include <cstdint>
#include <cstring>

#include "pc/cpu.h"
#include "pc/pc.h"

namespace plov {

namespace {

constexpr char kIntelVendor[] = "GenuineIntel";

void PutWord(char* at, uint32_t word) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
}

}  // namespace

int DetectProcessorClass() {
  pc::Cpu* cpu = pc::ThePc().cpu;
  if (cpu == nullptr) return 0;

  // The 8086 family holds FLAGS bits 12-15 at 1.
  const uint16_t saved = cpu->ReadFlags();
  cpu->WriteFlags(saved & ~pc::kFlagsHighNibble);
  // The cleared bits read back as set: the 8086 class.
  if ((cpu->ReadFlags() & pc::kFlagsHighNibble) == pc::kFlagsHighNibble) return kClass8086;

  // The 80286 in real mode holds them at 0.
  cpu->WriteFlags(saved | pc::kFlagsHighNibble);
  const uint16_t high = cpu->ReadFlags();
  cpu->WriteFlags(saved);
  if ((high & pc::kFlagsHighNibble) == 0) return kClass80286;

  // An 80386 or later: the 80386 has no alignment-check bit.
  const uint32_t savedWide = cpu->ReadEflags();
  cpu->WriteEflags(savedWide ^ pc::kEflagsAc);
  // The AC bit wouldn't toggle, so EFLAGS is unchanged and needs no restoring.
  if (((cpu->ReadEflags() ^ savedWide) & pc::kEflagsAc) == 0) return kClass80386;
  cpu->WriteEflags(savedWide);

  // An 80486 or later: CPUID exists when the ID bit can be changed.
  cpu->WriteEflags(savedWide ^ pc::kEflagsId);
  const bool hasCpuid = ((cpu->ReadEflags() ^ savedWide) & pc::kEflagsId) != 0;
  cpu->WriteEflags(savedWide);
  if (!hasCpuid) return kClass80486;

  const pc::CpuidResult vendorLeaf = cpu->Cpuid(0);
  char vendor[13];
  std::memset(vendor, '-', 12);
  vendor[12] = '\0';
  // Each register gives its bytes low byte first, in the order EBX, EDX, ECX, forming the
  // 12-character vendor text.
  PutWord(vendor, vendorLeaf.ebx);
  PutWord(vendor + 4, vendorLeaf.edx);
  PutWord(vendor + 8, vendorLeaf.ecx);
  if (std::memcmp(vendor, kIntelVendor, 12) != 0) return kClass80486;
  // Leaf 0's EAX is the highest leaf, so leaf 1 is asked for only when it exists.
  if (vendorLeaf.eax < 1) return kClass80486;
  // The family field, bits 8 to 11: an EAX of 0543h gives 5.
  return static_cast<int>((cpu->Cpuid(1).eax >> 8) & 0xF);
}

int ProcessorFlags() {
  switch (DetectProcessorClass()) {
    case 1:
      return 0x08;
    case 2:
      return 0x10;
    case 3:
      return 0x20;
    case 4:
      return 0x40;
    case 5:
      return 0x80;
    default:
      // Class 0 (no processor) and Intel families 6 and above land here, so ProcessorText gives
      // them "Unknown".
      return 0x02;
  }
}

const char* ProcessorText(int processorFlags) {
  if (processorFlags & 0x08) return "8086";
  if (processorFlags & 0x10) return "80286";
  if (processorFlags & 0x20) return "80386";
  if (processorFlags & 0x40) return "80486";
  if (processorFlags & 0x80) return "80586";
  return "Unknown";
}

}  // namespace plov
