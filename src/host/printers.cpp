/*
 * Turns the PLOVCARD_LPT1..3 variables into printer settings, then into links attached to a
 * printer BIOS. PrintersFromEnvironment reads the real environment, records a problem line for
 * each setting that could not be parsed, and hands the settings to MakePrinterBios. Ports whose
 * setting is kNone or kInvalid get a null link. PrinterSettingsFromEnvironment takes the lookup
 * and the CUPS check as functions, so other ones can be passed in.
 */
#include "host/printers.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/cups_printer.h"
#include "host/device_printer.h"
#include "host/file_printer.h"

namespace host {

namespace {

// Indexed by port: entry 0 is LPT1, and the array's size is tied to pc::kPrinterPorts.
constexpr const char* kVariables[pc::kPrinterPorts] = {"PLOVCARD_LPT1", "PLOVCARD_LPT2",
                                                       "PLOVCARD_LPT3"};

}  // namespace

bool CupsServerConfigured() {
  // Looked at without loading the CUPS library or asking the server, so that
  // start-up stays quick; the default queue itself is asked for when the
  // card is printed.
  const char* server = std::getenv("CUPS_SERVER");
  if (server != nullptr && server[0] != '\0') return true;
  for (const char* path :
       {"/run/cups/cups.sock", "/var/run/cups/cups.sock", "/etc/cups/client.conf"})
    if (access(path, F_OK) == 0) return true;
  return false;
}

// Examples: "file:/tmp/out" gives kFile "/tmp/out"; "file:" gives kInvalid; "cups:" gives kCups
// with an empty target, the default queue; "lp0" gives kInvalid but keeps "lp0" for the problem
// message.
PrinterSetting ParsePrinterSetting(std::string_view value) {
  using Kind = PrinterSetting::Kind;
  if (value.empty()) return {Kind::kNone, {}};
  if (value.substr(0, 5) == "file:") {
    std::string path(value.substr(5));
    return path.empty() ? PrinterSetting{Kind::kInvalid, {}} : PrinterSetting{Kind::kFile, path};
  }
  if (value.substr(0, 5) == "cups:") return {Kind::kCups, std::string(value.substr(5))};
  // front() is safe here because an empty value has already returned.
  if (value.front() == '/') return {Kind::kDevice, std::string(value)};
  return {Kind::kInvalid, std::string(value)};
}

std::array<PrinterSetting, pc::kPrinterPorts> PrinterSettingsFromEnvironment(
    const EnvLookup& lookup, const std::function<bool()>& hasCupsDefault) {
  std::array<PrinterSetting, pc::kPrinterPorts> settings;
  bool anySet = false;
  for (int port = 0; port < pc::kPrinterPorts; ++port) {
    const char* value = lookup(kVariables[port]);
    // An unset variable leaves the default kNone. A variable that is set but empty still counts as
    // set, so it turns off the CUPS fallback even though it parses to kNone.
    if (value == nullptr) continue;
    anySet = true;
    settings[port] = ParsePrinterSetting(value);
  }
  // hasCupsDefault may be empty; it is only called when no variable was set.
  if (!anySet && hasCupsDefault && hasCupsDefault()) {
    settings[0] = {PrinterSetting::Kind::kCups, {}};
  }
  return settings;
}

std::unique_ptr<pc::PrinterLink> MakePrinterLink(const PrinterSetting& setting) {
  switch (setting.kind) {
    case PrinterSetting::Kind::kFile:
      return std::make_unique<FilePrinterLink>(setting.target);
    case PrinterSetting::Kind::kDevice:
      return std::make_unique<DevicePrinterLink>(setting.target);
    case PrinterSetting::Kind::kCups:
      return std::make_unique<CupsPrinterLink>(setting.target);
    case PrinterSetting::Kind::kNone:
    case PrinterSetting::Kind::kInvalid:
      break;
  }
  return nullptr;
}

std::unique_ptr<pc::PrinterBios> MakePrinterBios(
    const std::array<PrinterSetting, pc::kPrinterPorts>& settings) {
  auto bios = std::make_unique<pc::PrinterBios>();
  for (int port = 0; port < pc::kPrinterPorts; ++port) {
    // Ports without a usable setting are attached with nullptr.
    bios->Attach(port, MakePrinterLink(settings[port]));
  }
  return bios;
}

std::unique_ptr<pc::PrinterBios> PrintersFromEnvironment(std::vector<std::string>& problems) {
  auto settings = PrinterSettingsFromEnvironment([](const char* name) { return std::getenv(name); },
                                                 CupsServerConfigured);
  for (int port = 0; port < pc::kPrinterPorts; ++port) {
    if (settings[port].kind != PrinterSetting::Kind::kInvalid) continue;
    problems.push_back(std::string(kVariables[port]) + ": \"" + settings[port].target +
                       "\" is not a printer; use file:PATH, cups:QUEUE, cups: or a device path");
  }
  return MakePrinterBios(settings);
}

}  // namespace host
