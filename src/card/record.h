#pragma once
// The registration card of a run and the publisher's fixed block.

#include <string>

#include "card/fixed_text.h"

namespace plov {

struct RegistrationRecord {
  // Personal information.
  FixedText<21> firstName;
  FixedText<21> lastName;
  FixedText<21> address1;
  FixedText<21> address2;
  FixedText<21> city;
  FixedText<2> state;
  FixedText<10> zip;
  FixedText<15> country;
  FixedText<10> phone;
  FixedText<21> onlineService;
  FixedText<21> emailUser;
  FixedText<21> emailDomain;
  FixedText<2> age;
  FixedText<6> sex;
  FixedText<6> purchaseDate;
  // Computer information.
  FixedText<7> cpu;
  FixedText<4> memoryMb;
  FixedText<7> videoCard;
  FixedText<21> soundCard;
  FixedText<3> windows;
  FixedText<3> modem;
  FixedText<3> cdRom;
  FixedText<3> joystick;
  FixedText<4> hardDiskMb;
  // Game preferences and platforms: one "X" or blank per check box.
  FixedText<15> gameTypes;
  FixedText<2> gamesPurchased;
  FixedText<20> platforms;
};

// Positions (0-based) in the mark strings.
inline constexpr int kGameTypeCount = 10;  // of gameTypes' 15 positions
inline constexpr int kPlatformCount = 18;  // of platforms' 20 positions

struct PublisherInfo {
  // The built-in block: product name "SKYRIFT", logon "01".
  PublisherInfo();

  const char* placeholderPhone;
  const char* nameMarker;
  FixedText<30> productName;
  // The product name as the card's files carry it: a tab as a blank and
  // no other control character, so that it can neither split the card data
  // file's fields nor send codes to the printer. The screen shows it as
  // given.
  std::string ProductNameForFiles() const;
  const char* publisherName;
  const char* cardTitle;
  const char* mailAddressee;
  const char* mailAddress1;
  const char* mailAddress2;
  const char* spareText;
  FixedText<24> logonId;
  const char* stripChars;
};

// The run's one record and publisher block (pc::Scoped<T> installs others).
RegistrationRecord& TheRecord();
PublisherInfo& ThePublisher();

// The publisher's FAX number as the card and the print-success screen show it.
extern const char* const faxNumber;

// Today's local date as six digits MMDDYY.
void FormatPurchaseDate(int year, int month, int day, char out[7]);

}  // namespace plov
