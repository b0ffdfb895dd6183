// Figures for the card files and the printer output: time to write the card
// data file and the card text, and time and BIOS calls to print one card
// through a file printer.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "card/card_data_file.h"
#include "card/card_text_file.h"
#include "card/printer_output.h"
#include "card/record.h"
#include "card/work_buffer.h"
#include "host/file_printer.h"
#include "pc/pc.h"
#include "pc/printer_bios.h"
#include "support/temp_dir.h"
#include "support/test_dos_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the BIOS calls that reach the printer.
class CountingLink : public pc::PrinterLink {
 public:
  explicit CountingLink(const std::string& path) : inner_(path) {}
  uint8_t Init() override { return inner_.Init(); }
  uint8_t Status() override {
    ++statuses;
    return inner_.Status();
  }
  uint8_t Write(uint8_t ch) override {
    ++writes;
    return inner_.Write(ch);
  }
  long statuses = 0;
  long writes = 0;

 private:
  host::FilePrinterLink inner_;
};

void FillRecord() {
  plov::RegistrationRecord& r = plov::TheRecord();
  r.firstName.Set("Ada");
  r.lastName.Set("Lovelace");
  r.address1.Set("12 Main St");
  r.city.Set("Springfield");
  r.state.Set("IL");
  r.zip.Set("627041234");
  r.country.Set("USA");
  r.phone.Set("2175550123");
  r.purchaseDate.Set("030301");
  r.cpu.Set("80486");
  r.memoryMb.Set("16");
  r.hardDiskMb.Set("1024");
  r.gameTypes.Set("X X      X     ");
  r.platforms.Set("X      X         X  ");
}

template <typename F>
double MicrosEach(int runs, F&& f) {
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i) f();
  std::chrono::duration<double, std::micro> spent = Clock::now() - start;
  return spent.count() / runs;
}

}  // namespace

int main() {
  pc::ThePc().files = &testing_pc::TestDosFiles();
  testing_pc::TempDir tempDir;
  const std::filesystem::path& dir = tempDir.path();
  std::string data = (dir / "PLOVAB1234").string();
  std::string text = (dir / "PLOVCARD.TXT").string();
  std::string printer = (dir / "lpt1.prn").string();

  if (!plov::AllocateWorkBuffer()) return 1;
  FillRecord();
  constexpr int kRuns = 200;

  double dataUs = MicrosEach(kRuns, [&] { plov::WriteCardDataFile(data.c_str()); });
  double textUs = MicrosEach(kRuns, [&] { plov::WriteCardTextFile(text.c_str()); });

  pc::Pc machine;
  pc::ScopedPc scoped(machine);
  pc::PrinterBios bios;
  auto link = std::make_unique<CountingLink>(printer);
  CountingLink& counts = *link;
  bios.Attach(0, std::move(link));
  machine.printers = &bios;
  int failures = 0;
  double printUs = MicrosEach(kRuns, [&] { failures += plov::PrintCard(text.c_str()) != 0; });

  std::printf("card data file: %zu bytes, %.1f us to write\n",
              static_cast<size_t>(std::filesystem::file_size(data)), dataUs);
  std::printf("card text file: %zu bytes, %.1f us to write\n",
              static_cast<size_t>(std::filesystem::file_size(text)), textUs);
  std::printf(
      "print to file:  %.1f us a card (text rewritten included), %ld status queries and "
      "%ld writes a card, %d failed of %d\n",
      printUs, counts.statuses / kRuns, counts.writes / kRuns, failures, kRuns);

  plov::ReleaseWorkBuffer();
  return failures == 0 ? 0 : 1;
}
