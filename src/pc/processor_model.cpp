/*
 * Models a processor's flags register and CPUID answer for the Cpu interface by clamping each
 * write to the bits the chosen generation lets stick. ProcessorModel(Kind) picks a flags
 * behaviour, or for the CPUID kinds delegates to the vendor constructor, and then normalises the
 * starting FLAGS. WriteFlags and WriteEflags both pass the low 16 bits through Stick16. A 32-bit
 * flags operation or CPUID on a generation that lacks it only bumps the faults counter.
 */
#include "pc/processor_model.h"

namespace pc {

namespace {

// Packs four vendor bytes starting at `at`, first byte lowest, with zeros past the end: "AB" at 0
// gives 0x00004241.
uint32_t VendorWord(const std::string& vendor, size_t at) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i) {
    uint8_t c = at + i < vendor.size() ? static_cast<uint8_t>(vendor[at + i]) : 0;
    word |= static_cast<uint32_t>(c) << (8 * i);
  }
  return word;
}

// At most the 12 characters CPUID has room for.
std::string VendorText(const char* vendor) {
  size_t n = 0;
  while (n < 12 && vendor[n] != '\0') ++n;
  return std::string(vendor, n);
}

}  // namespace

ProcessorModel::ProcessorModel(Kind kind) {
  switch (kind) {
    case Kind::k8088:
      flagsKind_ = Flags::k8086;
      break;
    case Kind::k80286:
      flagsKind_ = Flags::k286;
      break;
    case Kind::k80386:
      flagsKind_ = Flags::k386;
      break;
    case Kind::k80486:
      flagsKind_ = Flags::k486;
      break;
    case Kind::k80486WithCpuid:
      *this = ProcessorModel("GenuineIntel", 1, 0x00000480);
      break;
    case Kind::kIntelFamily5:
      *this = ProcessorModel("GenuineIntel", 1, 0x00000543);
      break;
    case Kind::kCurrentIntel:
      *this = ProcessorModel("GenuineIntel", 0x16, 0x000906EA);
      break;
    case Kind::kCurrentAmd:
      *this = ProcessorModel("AuthenticAMD", 0x10, 0x00A20F12);
      break;
  }
  // Runs after any delegated assignment and keeps only the low 16 bits, so the default 0x0202
  // becomes 0xF202 on an 8088 and stays 0x0202 elsewhere.
  eflags_ = Stick16(static_cast<uint16_t>(eflags_));
}

ProcessorModel::ProcessorModel(const char* vendor, uint32_t maxLeaf, uint32_t leaf1Eax)
    : flagsKind_(Flags::k486),
      hasId_(true),
      vendor_(VendorText(vendor)),
      maxLeaf_(maxLeaf),
      leaf1Eax_(leaf1Eax) {}

// What FLAGS holds after POPF of value.
uint16_t ProcessorModel::Stick16(uint16_t value) const {
  switch (flagsKind_) {
    case Flags::k8086:
      return value | kFlagsHighNibble;
    case Flags::k286:
      return value & ~kFlagsHighNibble;
    case Flags::k386:
    case Flags::k486:
      return value & 0x7FFF;
  }
  return value;
}

uint16_t ProcessorModel::ReadFlags() {
  return static_cast<uint16_t>(eflags_);
}

void ProcessorModel::WriteFlags(uint16_t value) {
  eflags_ = (eflags_ & 0xFFFF0000u) | Stick16(value);
}

uint32_t ProcessorModel::ReadEflags() {
  if (flagsKind_ == Flags::k8086 || flagsKind_ == Flags::k286) {
    ++faults;
    return 0;
  }
  ++wideOps;
  return eflags_;
}

void ProcessorModel::WriteEflags(uint32_t value) {
  if (flagsKind_ == Flags::k8086 || flagsKind_ == Flags::k286) {
    ++faults;
    return;
  }
  ++wideOps;
  // Only AC (80486 kinds) and ID (CPUID kinds) may stick above bit 15, and every other high bit is
  // forced to 0, so an 80386 that writes AC reads it back clear.
  uint32_t writable = 0;
  if (flagsKind_ == Flags::k486) writable |= kEflagsAc;
  if (hasId_) writable |= kEflagsId;
  eflags_ = (value & writable) | Stick16(static_cast<uint16_t>(value));
}

CpuidResult ProcessorModel::Cpuid(uint32_t leaf) {
  if (!hasId_) {
    ++faults;
    return {};
  }
  ++cpuidCalls;
  CpuidResult r;
  if (leaf == 0) {
    r.eax = maxLeaf_;
    r.ebx = VendorWord(vendor_, 0);
    r.edx = VendorWord(vendor_, 4);
    r.ecx = VendorWord(vendor_, 8);
  } else if (leaf == 1 && maxLeaf_ >= 1) {
    r.eax = leaf1Eax_;
  }
  return r;
}

}  // namespace pc
