#include "host/host_cpu.h"

#include "pc/processor_model.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace host {

namespace {

constexpr uint32_t kIopl = 0x3000;
constexpr uint32_t kNt = 0x4000;
constexpr uint32_t kBit15 = 0x8000;
// The bits the program may change and the processor decides about.
constexpr uint32_t kTried = kNt | pc::kEflagsAc | pc::kEflagsId;

#if defined(__x86_64__)

uint64_t LiveFlags() {
  uint64_t flags;
  // Below the red zone: the compiler may keep data there in a leaf function.
  asm volatile(
      "lea -128(%%rsp), %%rsp\n\t"
      "pushfq\n\t"
      "popq %0\n\t"
      "lea 128(%%rsp), %%rsp"
      : "=r"(flags)
      :
      : "memory");
  return flags;
}

// Loads the flags with the kTried bits of wanted, reads back what the
// processor kept, and restores the flags, in one sequence.
uint64_t TryFlags(uint64_t wanted) {
  uint64_t kept;
  asm volatile(
      "lea -128(%%rsp), %%rsp\n\t"
      "pushfq\n\t"
      "movq (%%rsp), %%rax\n\t"
      "andq %[keep], %%rax\n\t"
      "orq %[want], %%rax\n\t"
      "pushq %%rax\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %[kept]\n\t"
      "popfq\n\t"
      "lea 128(%%rsp), %%rsp"
      : [kept] "=&r"(kept)
      : [keep] "r"(~static_cast<uint64_t>(kTried)), [want] "r"(wanted & kTried)
      : "rax", "cc", "memory");
  return kept;
}

#endif

}  // namespace

#if defined(__x86_64__)

HostCpu::HostCpu() : held_(static_cast<uint32_t>(LiveFlags()) & kTried) {}

HostCpu::~HostCpu() = default;

uint32_t HostCpu::Current() {
  uint32_t live = static_cast<uint32_t>(LiveFlags());
  return (live & ~(kIopl | kBit15 | kTried)) | iopl_ | held_;
}

uint16_t HostCpu::ReadFlags() {
  return static_cast<uint16_t>(Current());
}

void HostCpu::WriteFlags(uint16_t value) {
  WriteEflags((Current() & 0xFFFF0000u) | value);
}

uint32_t HostCpu::ReadEflags() {
  return Current();
}

void HostCpu::WriteEflags(uint32_t value) {
  iopl_ = value & kIopl;
  held_ = static_cast<uint32_t>(TryFlags(value)) & kTried;
}

pc::CpuidResult HostCpu::Cpuid(uint32_t leaf) {
  pc::CpuidResult r;
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

#else

HostCpu::HostCpu() : model_(std::make_unique<pc::ProcessorModel>("NotAnX86Cpu.", 1, 0x00000F00)) {}

HostCpu::~HostCpu() = default;

uint32_t HostCpu::Current() {
  return model_->ReadEflags();
}
uint16_t HostCpu::ReadFlags() {
  return model_->ReadFlags();
}
void HostCpu::WriteFlags(uint16_t value) {
  model_->WriteFlags(value);
}
uint32_t HostCpu::ReadEflags() {
  return model_->ReadEflags();
}
void HostCpu::WriteEflags(uint32_t value) {
  model_->WriteEflags(value);
}
pc::CpuidResult HostCpu::Cpuid(uint32_t leaf) {
  return model_->Cpuid(leaf);
}

#endif

}  // namespace host
