#include "card/record.h"

#include <cstdio>

namespace plov {

namespace {

PublisherInfo BuiltInPublisher() {
  PublisherInfo info{};
  info.placeholderPhone = "1-800-555-0199";
  info.nameMarker = "[}]}PrOdUcT nAmE:";
  info.productName.Set("SKYRIFT");
  info.publisherName = "Quillmark Productions, Inc.";
  info.cardTitle = "Electronic Registration Card";
  info.mailAddressee = "Quillmark Software Registration";
  info.mailAddress1 = "1250 Harbor Point Drive";
  info.mailAddress2 = "Port Alder, WA 98370";
  info.spareText = "YYY";
  info.logonId.Set("01");
  info.stripChars = ":,;";
  return info;
}

PublisherInfo publisher = BuiltInPublisher();
RegistrationRecord record;

}  // namespace

const char* const faxNumber = "(360)-555-0147";

RegistrationRecord& TheRecord() {
  return record;
}
PublisherInfo& ThePublisher() {
  return publisher;
}
void ResetPublisher() {
  publisher = BuiltInPublisher();
}

void FormatPurchaseDate(int year, int month, int day, char out[7]) {
  auto two = [](int v) { return static_cast<unsigned>(v < 0 ? -v : v) % 100u; };
  std::snprintf(out, 7, "%02u%02u%02u", two(month), two(day), two(year));
}

}  // namespace plov
