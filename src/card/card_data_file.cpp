/*
 * Writes the registration as one DOS text line: the product name, then the record's fields in four
 * groups, each field followed by a tab except the last, which ends the line. Each group is
 * formatted into the shared work buffer and passed to WritePiece, and the first failure stops the
 * write, leaving the pieces already written in the file.
 */
#include "card/card_data_file.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "card/dos_text.h"
#include "card/record.h"
#include "card/work_buffer.h"

namespace plov {

namespace {

constexpr char kTab = '\t';

template <size_t W>
void BlankChars(FixedText<W>& field, const char* chars) {
  // The loop stops at the terminator, so strchr is never asked to find '\0'; for example, with
  // chars ",;" the text "A,B" becomes "A B" in place.
  for (char* p = field.data(); *p != '\0'; ++p) {
    if (std::strchr(chars, *p) != nullptr) *p = ' ';
  }
}

void BlankStripChars(RegistrationRecord& r, const char* chars) {
  if (chars == nullptr || *chars == '\0') return;
  BlankChars(r.firstName, chars);
  BlankChars(r.lastName, chars);
  BlankChars(r.address1, chars);
  BlankChars(r.address2, chars);
  BlankChars(r.country, chars);
  BlankChars(r.city, chars);
  BlankChars(r.state, chars);
  BlankChars(r.zip, chars);
  BlankChars(r.phone, chars);
  BlankChars(r.purchaseDate, chars);
}

// Writes the piece formatted in wbuf; false when it did not reach the file
// whole (or did not fit the buffer, which the field limits rule out).
bool WritePiece(DosTextWriter& out, int length) {
  // snprintf returns the length it wanted, so a value at or above the buffer size means the text
  // was cut; a negative value is a formatting error.
  if (length < 0 || static_cast<size_t>(length) >= kWorkBufferSize) return false;
  size_t n = static_cast<size_t>(length);
  return out.Write(std::string_view(wbuf(), n)) == n;
}

}  // namespace

int WriteCardDataFile(const char* path) {
  char* buf = wbuf();
  // Checked before the file is created, so a missing buffer leaves no empty file behind.
  if (buf == nullptr) return kCardFileNotOpened;
  DosTextWriter out(path);
  if (!out.is_open()) return kCardFileNotOpened;

  RegistrationRecord& r = TheRecord();
  const PublisherInfo& p = ThePublisher();
  // Changes TheRecord() itself, and only after the open has succeeded, so the blanks stay for
  // anything that uses the record later.
  BlankStripChars(r, p.stripChars);

  int n = std::snprintf(buf, kWorkBufferSize, "%s%c", p.ProductNameForFiles().c_str(), kTab);
  if (!WritePiece(out, n)) return kCardFileShortWrite;

  // %-21s pads a short value with blanks, so a first name of 4 characters still takes 21 columns
  // plus its tab.
  n = std::snprintf(buf, kWorkBufferSize, "%-21s%c%-21s%c%-21s%c%-21s%c%-21s%c%-2s%c%-10s%c",
                    r.firstName.c_str(), kTab, r.lastName.c_str(), kTab, r.address1.c_str(), kTab,
                    r.address2.c_str(), kTab, r.city.c_str(), kTab, r.state.c_str(), kTab,
                    r.zip.c_str(), kTab);
  if (!WritePiece(out, n)) return kCardFileShortWrite;

  n = std::snprintf(buf, kWorkBufferSize, "%-21s%c%-15s%c%-2s%c%-2s%c%s%c%s%c%s%c%-8s%c",
                    r.country.c_str(), kTab, r.phone.c_str(), kTab, r.age.c_str(), kTab,
                    r.sex.c_str(), kTab, r.onlineService.c_str(), kTab, r.emailUser.c_str(), kTab,
                    r.emailDomain.c_str(), kTab, r.purchaseDate.c_str(), kTab);
  if (!WritePiece(out, n)) return kCardFileShortWrite;

  n = std::snprintf(buf, kWorkBufferSize, "%-7s%c%-4s%c%-8s%c%-21s%c%-3s%c%-3s%c%-3s%c%-3s%c%-4s%c",
                    r.cpu.c_str(), kTab, r.memoryMb.c_str(), kTab, r.videoCard.c_str(), kTab,
                    r.soundCard.c_str(), kTab, r.windows.c_str(), kTab, r.modem.c_str(), kTab,
                    r.cdRom.c_str(), kTab, r.joystick.c_str(), kTab, r.hardDiskMb.c_str(), kTab);
  if (!WritePiece(out, n)) return kCardFileShortWrite;

  // The last field ends with the line feed instead of a tab; the writer stores it as CR LF.
  n = std::snprintf(buf, kWorkBufferSize, "%s%c%s%c%s%c", r.gameTypes.c_str(), kTab,
                    r.gamesPurchased.c_str(), kTab, r.platforms.c_str(), '\n');
  if (!WritePiece(out, n)) return kCardFileShortWrite;

  // A close that fails lost the end of the record on its way to the disk.
  return out.Close() ? kCardFileWritten : kCardFileShortWrite;
}

}  // namespace plov
