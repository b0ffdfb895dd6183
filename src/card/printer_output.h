#pragma once
// Printing the registration card through the BIOS printer services of the
// virtual PC, one byte per call with a status query before each.

#include <cstdint>

namespace plov {

// Results of PrintTextFile and PrintCard.
inline constexpr int kPrintDone = 0;
inline constexpr int kPrintFileNotOpened = 101;
inline constexpr int kPrintNoParallelPort = 103;
inline constexpr int kPrintNoMemory = 105;
inline constexpr int kPrintNoPrinter = 112;
inline constexpr int kPrintOutOfPaper = 113;
inline constexpr int kPrintIoError = 114;
inline constexpr int kPrintTimeOut = 115;

// Time-out, I/O error and out of paper.
inline constexpr int kPrinterErrorMask = 41;
inline constexpr int kPrintTries = 10;
inline constexpr int kPrintBlock = 255;

// The BIOS services on port 0..2 (LPT1..LPT3); each returns the status byte.
int PrinterStatus(int port);
int PrinterInit(int port);
int PrinterWrite(int port, int ch);
// Parallel ports counted in the equipment word (0..3).
int ParallelPortCount();

// The result for a status with error bits: time-out before I/O error
// before out of paper; 0 when it has none.
int PrinterErrorCode(int status);

// Chooses the first of LPT1..LPT3 that is selected and free of errors:
// 0 with port set, 103 when there is no parallel port, 112 when none fits.
int FindPrinter(int& port);

// Sends the file byte for byte, then a carriage return and a form feed.
// A port of -1 is searched for first and the found port stored back.
int PrintTextFile(const char* path, int& port);

// Rewrites the card text (dated today) and prints it on a freshly found
// printer.
int PrintCard(const char* path);

}  // namespace plov
