#pragma once
// The card data file: the whole registration as one line of 28
// tab-terminated fields, the line that the modem transfer sends.

namespace plov {

inline constexpr int kCardFileWritten = 0;
inline constexpr int kCardFileNotOpened = 1;
inline constexpr int kCardFileShortWrite = 2;

// Writes TheRecord() and the product name to path: 0 written and closed,
// 1 the file cannot be created (nothing written, the record unchanged),
// 2 the disk took fewer characters than asked (a partial record remains).
// Blanks the publisher's stripChars in the ten address fields of the record
// itself before writing. Needs wbuf; without it the result is 1.
int WriteCardDataFile(const char* path);

}  // namespace plov
