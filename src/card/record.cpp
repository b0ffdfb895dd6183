/*
 * Builds the built-in publisher block, hands out the run's record and publisher block through
 * pc::Scoped, and formats a purchase date as six digits.
 */
#include "card/record.h"

#include <cstdio>

#include "pc/scoped_impl.h"

namespace plov {

PublisherInfo::PublisherInfo() {
  placeholderPhone = "1-800-555-0199";
  nameMarker = "[}]}PrOdUcT nAmE:";
  productName.Set("SKYRIFT");
  publisherName = "Quillmark Productions, Inc.";
  cardTitle = "Electronic Registration Card";
  mailAddressee = "Quillmark Software Registration";
  mailAddress1 = "1250 Harbor Point Drive";
  mailAddress2 = "Port Alder, WA 98370";
  spareText = "YYY";
  logonId.Set("01");
  stripChars = ":,;";
}

std::string PublisherInfo::ProductNameForFiles() const {
  std::string name;
  // Keeps printable ASCII and every byte from 0x80 up, turns a tab into a blank and drops the
  // rest; "SKY\tRIFT" followed by a bell character yields "SKY RIFT".
  for (char c : productName.view()) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\t')
      name += ' ';
    else if (u >= 0x20 && u != 0x7F)
      name += c;
  }
  return name;
}

const char* const faxNumber = "(360)-555-0147";

RegistrationRecord& TheRecord() {
  return pc::Scoped<RegistrationRecord>::Current();
}
PublisherInfo& ThePublisher() {
  return pc::Scoped<PublisherInfo>::Current();
}

void FormatPurchaseDate(int year, int month, int day, char out[7]) {
  // Each field becomes its absolute value's last two digits, so each prints as exactly two digits
  // and the six fit in out with the NUL; a year of 2024 gives 24.
  auto two = [](int v) { return static_cast<unsigned>(v < 0 ? -v : v) % 100u; };
  std::snprintf(out, 7, "%02u%02u%02u", two(month), two(day), two(year));
}

}  // namespace plov

// Explicit instantiations for the two types handed out here, using the template's definitions from
// pc/scoped_impl.h.
template class pc::Scoped<plov::RegistrationRecord>;
template class pc::Scoped<plov::PublisherInfo>;
