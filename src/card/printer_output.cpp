#include "card/printer_output.h"

#include <cstdio>
#include <memory>
#include <new>

#include "card/card_text_file.h"
#include "card/dos_text.h"
#include "pc/pc.h"
#include "pc/printer_bios.h"
#include "serial/timing.h"

namespace plov {

namespace {

pc::PrinterBios* Bios() {
  return pc::ThePc().printers;
}

bool HasError(int status) {
  return (status & kPrinterErrorMask) != 0;
}

// Sends one byte with the retry rule: a status query, then the write when
// the status is clean; after a failed try a one-second pause and the same
// byte again, at most ten tries in a row. 0, or the code of the last status.
int SendByte(int port, int ch) {
  for (int failures = 0;;) {
    int status = PrinterStatus(port);
    if (!HasError(status)) status = PrinterWrite(port, ch);
    if (!HasError(status)) return kPrintDone;
    if (++failures >= kPrintTries) return PrinterErrorCode(status);
    DelaySeconds(1);
  }
}

}  // namespace

int PrinterStatus(int port) {
  pc::PrinterBios* bios = Bios();
  return bios != nullptr ? bios->Status(port) : pc::kPrinterTimeOut;
}

int PrinterInit(int port) {
  pc::PrinterBios* bios = Bios();
  return bios != nullptr ? bios->Init(port) : pc::kPrinterTimeOut;
}

int PrinterWrite(int port, int ch) {
  pc::PrinterBios* bios = Bios();
  return bios != nullptr ? bios->Write(port, static_cast<uint8_t>(ch & 0xFF)) : pc::kPrinterTimeOut;
}

int ParallelPortCount() {
  pc::PrinterBios* bios = Bios();
  return bios != nullptr ? (bios->EquipmentWord() >> 14) & 3 : 0;
}

int PrinterErrorCode(int status) {
  if (status & pc::kPrinterTimeOut) return kPrintTimeOut;
  if (status & pc::kPrinterIoError) return kPrintIoError;
  if (status & pc::kPrinterOutOfPaper) return kPrintOutOfPaper;
  return kPrintDone;
}

int FindPrinter(int& port) {
  if (ParallelPortCount() == 0) return kPrintNoParallelPort;
  // All three ports are looked at, whatever the count says.
  for (int p = 0; p < pc::kPrinterPorts; ++p) {
    int status = PrinterStatus(p);
    if ((status & pc::kPrinterSelected) && !HasError(status)) {
      port = p;
      return kPrintDone;
    }
  }
  return kPrintNoPrinter;
}

int PrintTextFile(const char* path, int& port) {
  // Untranslated: the bytes go out exactly as stored.
  FilePtr file(path != nullptr ? std::fopen(path, "rb") : nullptr);
  if (!file) return kPrintFileNotOpened;

  if (port == -1) {
    int found = FindPrinter(port);
    if (found != kPrintDone) return found;
  }

  int status = PrinterInit(port);
  if (HasError(status)) return PrinterErrorCode(status);

  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kPrintBlock + 1]);
  if (!buffer) return kPrintNoMemory;

  for (;;) {
    size_t got = std::fread(buffer.get(), 1, kPrintBlock, file.get());
    for (size_t i = 0; i < got; ++i) {
      int result = SendByte(port, buffer[i]);
      if (result != kPrintDone) return result;
    }
    if (got < kPrintBlock) break;
  }
  // A read error is no end of file: the card would go out cut short.
  if (std::ferror(file.get())) return kPrintFileNotOpened;

  // The page end: its bytes are sent and checked like every other, so that
  // a printer that fails here (a spooler refusing the page at the form
  // feed) is never reported as printed.
  int result = SendByte(port, '\r');
  if (result == kPrintDone) result = SendByte(port, '\f');
  return result;
}

int PrintCard(const char* path) {
  // A card that could not be written whole is not printed: the old or cut
  // file would go out as if it were this card.
  if (WriteCardTextFile(path) != kCardTextWritten) return kPrintFileNotOpened;
  int port = -1;
  return PrintTextFile(path, port);
}

}  // namespace plov
