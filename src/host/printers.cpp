#include "host/printers.h"

#include <cstdlib>
#include <string>

#include "host/cups_printer.h"
#include "host/device_printer.h"
#include "host/file_printer.h"
#include "pc/pc.h"

namespace host {

namespace {

constexpr const char* kVariables[pc::kPrinterPorts] = {"PLOVCARD_LPT1", "PLOVCARD_LPT2",
                                                       "PLOVCARD_LPT3"};

// The program's printers, from AttachPrinters to DetachPrinters.
std::unique_ptr<pc::PrinterBios> attached;

}  // namespace

PrinterSpec ParsePrinterSpec(std::string_view value) {
  using Kind = PrinterSpec::Kind;
  if (value.empty()) return {Kind::kNone, {}};
  if (value.substr(0, 5) == "file:") {
    std::string path(value.substr(5));
    return path.empty() ? PrinterSpec{Kind::kInvalid, {}} : PrinterSpec{Kind::kFile, path};
  }
  if (value.substr(0, 5) == "cups:") return {Kind::kCups, std::string(value.substr(5))};
  if (value.front() == '/') return {Kind::kDevice, std::string(value)};
  return {Kind::kInvalid, std::string(value)};
}

std::array<PrinterSpec, pc::kPrinterPorts> PrinterSpecsFromEnvironment(
    const EnvLookup& lookup, const std::function<bool()>& hasCupsDefault) {
  std::array<PrinterSpec, pc::kPrinterPorts> specs;
  bool anySet = false;
  for (int port = 0; port < pc::kPrinterPorts; ++port) {
    const char* value = lookup(kVariables[port]);
    if (value == nullptr) continue;
    anySet = true;
    specs[port] = ParsePrinterSpec(value);
  }
  if (!anySet && hasCupsDefault && hasCupsDefault()) {
    specs[0] = {PrinterSpec::Kind::kCups, {}};
  }
  return specs;
}

std::unique_ptr<pc::PrinterLink> MakePrinterLink(const PrinterSpec& spec) {
  switch (spec.kind) {
    case PrinterSpec::Kind::kFile:
      return std::make_unique<FilePrinterLink>(spec.target);
    case PrinterSpec::Kind::kDevice:
      return std::make_unique<DevicePrinterLink>(spec.target);
    case PrinterSpec::Kind::kCups:
      return std::make_unique<CupsPrinterLink>(spec.target);
    case PrinterSpec::Kind::kNone:
    case PrinterSpec::Kind::kInvalid:
      break;
  }
  return nullptr;
}

std::unique_ptr<pc::PrinterBios> MakePrinterBios(
    const std::array<PrinterSpec, pc::kPrinterPorts>& specs) {
  auto bios = std::make_unique<pc::PrinterBios>();
  for (int port = 0; port < pc::kPrinterPorts; ++port) {
    bios->Attach(port, MakePrinterLink(specs[port]));
  }
  return bios;
}

std::vector<std::string> AttachPrinters(pc::Pc& pc) {
  auto specs = PrinterSpecsFromEnvironment([](const char* name) { return std::getenv(name); },
                                           [] {
                                             // Asked once at start-up: keep it short.
                                             CupsServer quick;
                                             quick.connectMs = 1000;
                                             quick.ioSeconds = 2.0;
                                             return CupsHasDefaultDestination(quick);
                                           });
  std::vector<std::string> problems;
  for (int port = 0; port < pc::kPrinterPorts; ++port) {
    if (specs[port].kind != PrinterSpec::Kind::kInvalid) continue;
    problems.push_back(std::string(kVariables[port]) + ": \"" + specs[port].target +
                       "\" is not a printer; use file:PATH, cups:QUEUE, cups: or a device path");
  }
  pc.printers = nullptr;
  attached = MakePrinterBios(specs);
  pc.printers = attached.get();
  return problems;
}

void DetachPrinters(pc::Pc& pc) {
  if (pc.printers == attached.get()) pc.printers = nullptr;
  attached.reset();
}

}  // namespace host
