#pragma once
// Processor identification from the flags register and CPUID of the PC's
// processor. The test uses only what the processor has already shown it has:
// 32-bit flags after it has proven to be an 80386, CPUID after the ID bit
// has proven that the instruction exists.

namespace plov {

// Processor classes.
inline constexpr int kClass8086 = 1;  // 8086, 8088 and the others holding FLAGS bits 12-15 at 1
inline constexpr int kClass80286 = 2;
inline constexpr int kClass80386 = 3;
inline constexpr int kClass80486 = 4;  // and every later processor not known as an Intel one
// Any other class is the family an Intel processor reports (5, 6, ...). A PC
// without a processor attached gives 0.

// The processor class.
int DetectProcessorClass();

// The class as one bit: 8, 16, 32, 64 or 128 for classes 1 to 5, and 2 for
// any other class.
int ProcessorFlags();

// The text the computer form presets for the processor flags: "8086",
// "80286", "80386", "80486", "80586", or "Unknown" when no class bit is set.
const char* ProcessorText(int processorFlags);

}  // namespace plov
