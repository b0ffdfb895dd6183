/*
 * Tests how printer ports are configured and how host printer state becomes a BIOS status byte.
 * ParsePrinterSetting reads one setting string into a kind and a target.
 * PrinterSettingsFromEnvironment applies it to three LPT ports, with a CUPS default queue used
 * when nothing is set. PrintersFromEnvironment builds the printer set from the real environment
 * and lists the bad settings. BiosStatusFromLp and BiosStatusFromCups translate Linux parallel
 * status and CUPS queue attributes, and DevicePrinterLink is run against paths that are not
 * printers.
 */
#include "host/printers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/cups_printer.h"
#include "host/device_printer.h"
#include "pc/pc.h"

namespace {

using host::PrinterSetting;
using Kind = PrinterSetting::Kind;

TEST(PrinterSetting, ReadsTheFourForms) {
  struct Case {
    const char* value;
    Kind kind;
    const char* target;
  };
  // The prefixes are case-sensitive, so "CUPS:x" is invalid. "file:" with no path is invalid, but
  // "cups:" with an empty target is still CUPS. A bare path is a device, an empty value is none,
  // and anything else is invalid with the text kept as its target.
  const Case cases[] = {
      {"file:/tmp/card.prn", Kind::kFile, "/tmp/card.prn"},
      {"file:", Kind::kInvalid, ""},
      {"cups:Office_Laser", Kind::kCups, "Office_Laser"},
      {"cups:", Kind::kCups, ""},
      {"/dev/usb/lp0", Kind::kDevice, "/dev/usb/lp0"},
      {"", Kind::kNone, ""},
      {"lpt1", Kind::kInvalid, "lpt1"},
      {"CUPS:x", Kind::kInvalid, "CUPS:x"},
  };
  for (const Case& c : cases) {
    PrinterSetting setting = host::ParsePrinterSetting(c.value);
    EXPECT_EQ(setting.kind, c.kind) << c.value;
    EXPECT_EQ(setting.target, c.target) << c.value;
  }
}

TEST(PrinterSetting, TheCupsDefaultStandsInOnlyWhenNothingIsSet) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool cupsDefault;
    Kind lpt1, lpt2;
    bool asked;
  };
  // The ask callback runs only when no PLOVCARD_LPTn name is set at all. A variable set even to
  // the empty string counts as set, so it suppresses the default, and LPT1 stays none.
  const Case cases[] = {
      {"nothing set, a default queue", {}, true, Kind::kCups, Kind::kNone, true},
      {"nothing set, no CUPS", {}, false, Kind::kNone, Kind::kNone, true},
      {"LPT2 set", {{"PLOVCARD_LPT2", "file:/x"}}, true, Kind::kNone, Kind::kFile, false},
      {"LPT1 set empty", {{"PLOVCARD_LPT1", ""}}, true, Kind::kNone, Kind::kNone, false},
  };
  for (const Case& c : cases) {
    bool asked = false;
    // This lambda looks the name up in the case's map and returns nullptr when it is absent, as
    // getenv does.
    auto settings = host::PrinterSettingsFromEnvironment(
        [&](const char* name) -> const char* {
          auto it = c.env.find(name);
          return it == c.env.end() ? nullptr : it->second.c_str();
        },
        [&] {
          asked = true;
          return c.cupsDefault;
        });
    // LPT3 is never given a value in any case, so it is always none.
    EXPECT_EQ(settings[0].kind, c.lpt1) << c.what;
    EXPECT_EQ(settings[1].kind, c.lpt2) << c.what;
    EXPECT_EQ(settings[2].kind, Kind::kNone) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

TEST(PrinterSetting, PrintersFromEnvironmentCountsTheConfiguredPortsAndNamesTheBadOnes) {
  setenv("PLOVCARD_LPT1", "nonsense", 1);
  setenv("PLOVCARD_LPT2", "file:/tmp/plovcard-never-written.prn", 1);
  setenv("PLOVCARD_LPT3", "cups:NoSuchQueue", 1);
  std::vector<std::string> problems;
  auto printers = host::PrintersFromEnvironment(problems);
  // The variables are removed before any ASSERT can return early, so later tests do not see them.
  unsetenv("PLOVCARD_LPT1");
  unsetenv("PLOVCARD_LPT2");
  unsetenv("PLOVCARD_LPT3");
  ASSERT_NE(printers, nullptr);
  // The top two bits of the equipment word count the printers. LPT2 (file) and LPT3 (a CUPS queue
  // that need not exist) count, which gives 2. The invalid LPT1 has no link and is the only
  // setting named in problems.
  EXPECT_EQ(printers->EquipmentWord() >> 14, 2);
  EXPECT_EQ(printers->link(0), nullptr);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("PLOVCARD_LPT1"), std::string::npos);
}

TEST(PrinterStatus, LinuxParallelStatusBecomesTheBiosByte) {
  struct Case {
    int lp;
    uint8_t bios;
  };
  const Case cases[] = {
      {0x80 | 0x40 | 0x10 | 0x08, 0x90},  // not busy, no ack, selected, no error
      {0x10 | 0x08, 0x10 | 0x40 | 0x00},  // busy, ack active
      {0x80 | 0x40 | 0x20 | 0x08, 0xA0},  // paper out
      {0x80 | 0x40, 0x88},                // off-line with an error
      {0x07, 0x48},                       // the low bits are not status bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::BiosStatusFromLp(c.lp), c.bios) << std::hex << c.lp;
  }
}

TEST(PrinterStatus, CupsQueueStateBecomesTheBiosByte) {
  struct Case {
    const char* accepting;
    const char* state;
    const char* reasons;
    uint8_t bios;
  };
  // The null row shows that missing queue attributes read as ready. A queue that is not accepting,
  // or is in state 5, gives an I/O error. Media-empty and media-needed reasons mark out of paper,
  // but only as warnings or errors, not as "-report". Any "-error" reason sets the I/O error bit,
  // alongside out of paper when both apply. Reasons in a list may be separated by a comma and a
  // space.
  const uint8_t ready = pc::kPrinterNotBusy | pc::kPrinterSelected;
  const Case cases[] = {
      {"true", "3", "none", ready},
      {"true", "4", "none", ready},
      {nullptr, nullptr, nullptr, ready},
      {"false", "3", "none", pc::kPrinterIoError},
      {"true", "5", "paused", pc::kPrinterIoError},
      {"true", "3", "media-empty-warning", pc::kPrinterOutOfPaper},
      {"true", "3", "toner-low-warning,media-needed", pc::kPrinterOutOfPaper},
      {"true", "3", "media-empty-report", ready},
      {"true", "3", "other-error", pc::kPrinterIoError},
      {"true", "3", "media-jam-error, media-empty-error",
       pc::kPrinterIoError | pc::kPrinterOutOfPaper},
      {"true", "3", "connecting-to-device", ready},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::BiosStatusFromCups(c.accepting, c.state, c.reasons), c.bios)
        << (c.reasons ? c.reasons : "(none)") << " state " << (c.state ? c.state : "-");
  }
}

TEST(DevicePrinterLink, AMissingOrWrongDeviceIsAnErrorNeverAPrinter) {
  // /dev/null opens but is no printer, so like the missing path it must give an I/O error on Init
  // and never report selected.
  for (const char* path : {"/dev/plovcard-no-such-lp", "/dev/null"}) {
    host::DevicePrinterLink link(path);
    EXPECT_EQ(link.Init() & pc::kPrinterIoError, pc::kPrinterIoError) << path;
    EXPECT_EQ(link.Status() & pc::kPrinterSelected, 0) << path;
  }
}

}  // namespace
