/*
 * Builds the printable registration card from the shared record and publisher data, dated by the
 * PC's clock unless a date is given. Helpers turn the stored digit strings into dashed zip, phone
 * and date values, and pick single marks out of the game-type and platform strings. Each block
 * goes out through DosTextWriter::Printf, whose results are not checked one by one: the writer
 * remembers any failure, and Close turns it into the short-write code.
 */
#include "card/card_text_file.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "card/dos_text.h"
#include "card/record.h"
#include "pc/pc.h"

namespace plov {

namespace {

unsigned TwoDigits(int v) {
  // For example, the year 2001 gives 1, printed as 01; a negative value prints its magnitude.
  return static_cast<unsigned>(v < 0 ? -v : v) % 100u;
}

// Characters from..to (1-based, inclusive) of text, only those that exist.
std::string_view Slice(std::string_view text, size_t from, size_t to) {
  // A text shorter than from yields nothing, and substr cuts a range that runs past the end; for
  // example, Slice("12345", 6, 9) is empty.
  if (text.size() < from) return {};
  return text.substr(from - 1, to - from + 1);
}

std::string ZipValue(std::string_view zip) {
  // The dash is always there: "123456789" gives "12345-6789", and a five-digit zip gives "12345-".
  std::string out(Slice(zip, 1, 5));
  out += '-';
  out += Slice(zip, 6, 9);
  return out;
}

std::string PhoneValue(std::string_view phone) {
  // An empty phone prints as nothing, whereas an empty zip or date still shows its dashes.
  if (phone.empty()) return {};
  std::string out(Slice(phone, 1, 3));
  out += '-';
  out += Slice(phone, 4, 6);
  out += '-';
  out += Slice(phone, 7, 10);
  return out;
}

std::string DateValue(std::string_view date) {
  // Two digits each of month, day and year: "010295" gives "01-02-95", and an empty date gives
  // "--".
  std::string out(Slice(date, 1, 2));
  out += '-';
  out += Slice(date, 3, 4);
  out += '-';
  out += Slice(date, 5, 6);
  return out;
}

// The mark at a 1-based position of a mark string; a position the string
// does not reach (its form never ran) prints as a blank.
template <size_t W>
char Mark(const FixedText<W>& marks, size_t position) {
  std::string_view v = marks.view();
  // For example, with marks "YN", position 2 gives 'N' and position 5 gives a blank.
  return position <= v.size() ? v[position - 1] : ' ';
}

}  // namespace

CalendarDate Today() {
  const pc::DosDate today = pc::ThePc().GetDate();
  return CalendarDate{today.year, today.month, today.day};
}

void FormatCardDate(const CalendarDate& date, char out[9]) {
  // TwoDigits keeps each part below 100, so the text is always eight characters and fits out; for
  // example, 2001-03-07 gives "03-07-01".
  std::snprintf(out, 9, "%02u-%02u-%02u", TwoDigits(date.month), TwoDigits(date.day),
                TwoDigits(date.year));
}

int WriteCardTextFile(const char* path) {
  return WriteCardTextFile(path, Today());
}

int WriteCardTextFile(const char* path, const CalendarDate& today) {
  DosTextWriter out(path);
  if (!out.is_open()) return kCardTextNotOpened;

  const RegistrationRecord& r = TheRecord();
  const PublisherInfo& p = ThePublisher();
  char date[9];
  FormatCardDate(today, date);
  // Maps null publisher strings to empty ones, since %s must not be passed a null pointer.
  auto text = [](const char* s) { return s != nullptr ? s : ""; };

  out.Printf(
      "\n    %s\n    %s\n    Registration Card       Today's date: %s\n\n    Please mail this "
      "registration card to:\n\n\t\t\t%s\n\t\t\t%s\n\t\t\t%s\n\n    or, FAX this sheet (NO "
      "COVER SHEET REQUIRED) to:  %s\n\n\n",
      p.ProductNameForFiles().c_str(), text(p.publisherName), date, text(p.mailAddressee),
      text(p.mailAddress1), text(p.mailAddress2), faxNumber);
  out.Printf(
      "                    Name: %s %s\n                 Address: %s\n                       "
      "   %s\n                    City: %s\n                   State: %s\n",
      r.firstName.c_str(), r.lastName.c_str(), r.address1.c_str(), r.address2.c_str(),
      r.city.c_str(), r.state.c_str());
  out.Printf("                     Zip: %s\n", ZipValue(r.zip.view()).c_str());
  out.Printf("                 Country: %s\n", r.country.c_str());
  out.Printf("              Home Phone: %s\n", PhoneValue(r.phone.view()).c_str());
  out.Printf("          Online Service: %s\n          E-Mail Address: %s@%s\n",
             r.onlineService.c_str(), r.emailUser.c_str(), r.emailDomain.c_str());
  out.Printf("                     Sex: %s\n                     Age: %s\n", r.sex.c_str(),
             r.age.c_str());
  out.Printf("           Purchase Date: %s\n", DateValue(r.purchaseDate.view()).c_str());
  out.Printf(
      "\n                     CPU: %s\n                  Memory: %s MB\n              Video "
      "Card: %s\n              Sound Card: %s\n                 Windows: %s\n                 "
      "  Modem: %s\n            CD-ROM Drive: %s\n                Joystick: %s\n         Hard "
      "Disk Space: %s MB\n",
      r.cpu.c_str(), r.memoryMb.c_str(), r.videoCard.c_str(), r.soundCard.c_str(),
      r.windows.c_str(), r.modem.c_str(), r.cdRom.c_str(), r.joystick.c_str(),
      r.hardDiskMb.c_str());
  // Two columns of five: row i shows marks i and i+5, so the arguments interleave.
  const auto& g = r.gameTypes;
  out.Printf(
      "\n                  Action: %c           Sports: %c\n                Strategy: %c       "
      "Simulation: %c\n               Adventure: %c         Fighting: %c\n            "
      "Role-Playing: %c          Fantasy: %c\n                 Shooter: %c            Other: "
      "%c\n",
      Mark(g, 1), Mark(g, 6), Mark(g, 2), Mark(g, 7), Mark(g, 3), Mark(g, 8), Mark(g, 4),
      Mark(g, 9), Mark(g, 5), Mark(g, 10));
  out.Printf("\n Games purchased in the last month: %s\n\n", r.gamesPurchased.c_str());
  // Three columns of six: row i shows marks i, i+6 and i+12.
  const auto& k = r.platforms;
  out.Printf(
      "\n                     3DO: %c        Game Gear: %c             NES: %c\n              "
      "      32-X: %c         Game Boy: %c          Saturn: %c\n                   Amiga: %c "
      "         Genesis: %c         Sega CD: %c\n                   CD-32: %c           "
      "Jaguar: %c       Sony PS-X: %c\n                    CD-i: %c             Lynx: %c     "
      "       SNES: %c\n                    CDTV: %c        Macintosh: %c           Other: "
      "%c\n",
      Mark(k, 1), Mark(k, 7), Mark(k, 13), Mark(k, 2), Mark(k, 8), Mark(k, 14), Mark(k, 3),
      Mark(k, 9), Mark(k, 15), Mark(k, 4), Mark(k, 10), Mark(k, 16), Mark(k, 5), Mark(k, 11),
      Mark(k, 17), Mark(k, 6), Mark(k, 12), Mark(k, 18));

  // Close reports a failure from any earlier Printf as well as its own.
  return out.Close() ? kCardTextWritten : kCardTextShortWrite;
}

}  // namespace plov
