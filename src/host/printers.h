#pragma once
// The printers behind LPT1-LPT3, chosen by the environment:
//
//   PLOVCARD_LPT1 .. PLOVCARD_LPT3
//     file:PATH    append every byte to PATH (created when missing)
//     cups:QUEUE   the CUPS queue QUEUE, one raw job per page
//     cups:        the user's default CUPS destination (LPDEST, PRINTER, else
//                  the server's default)
//     /dev/...     a Linux printer device (/dev/lp0, /dev/usb/lp0)
//     (empty)      no printer on that port
//
// With none of the three variables set, LPT1 is the default CUPS destination
// when a CUPS server answers in time and knows that destination, and there
// is no printer at all otherwise.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/printer_bios.h"

namespace host {

struct PrinterSetting {
  enum class Kind { kNone, kFile, kDevice, kCups, kInvalid };
  Kind kind = Kind::kNone;
  std::string target;  // the path, or the queue name (empty: default queue)
};

PrinterSetting ParsePrinterSetting(std::string_view value);

// The settings for LPT1..LPT3 from an environment lookup (nullptr: unset).
// hasCupsDefault is asked only when no variable is set.
using EnvLookup = std::function<const char*(const char*)>;
std::array<PrinterSetting, pc::kPrinterPorts> PrinterSettingsFromEnvironment(
    const EnvLookup& lookup, const std::function<bool()>& hasCupsDefault);

std::unique_ptr<pc::PrinterLink> MakePrinterLink(const PrinterSetting& setting);

// A printer BIOS with a link behind each port that has a usable setting.
std::unique_ptr<pc::PrinterBios> MakePrinterBios(
    const std::array<PrinterSetting, pc::kPrinterPorts>& settings);

// The program's printers from the environment. Adds to problems one line
// for each variable that could not be understood (that port then has no
// printer).
std::unique_ptr<pc::PrinterBios> PrintersFromEnvironment(std::vector<std::string>& problems);

// Whether this machine names a CUPS server (a local scheduler's socket, a
// client configuration or CUPS_SERVER): then, with no PLOVCARD_LPTn set,
// LPT1 is the default CUPS queue.
bool CupsServerConfigured();

}  // namespace host
