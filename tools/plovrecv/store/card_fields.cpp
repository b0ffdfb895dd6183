/*
 * Splits a card data file into its 28 tab-separated fields and judges whether it has exactly the
 * expected shape. The returned views point into the caller's bytes, so those bytes must outlive
 * the CardFields.
 */
#include "plovrecv/store/card_fields.h"

namespace plovrecv {

const std::array<const char*, kCardFieldCount> kCardFieldNames = {
    "productName",   "firstName", "lastName",       "address1",     "address2", "city",
    "state",         "zip",       "country",        "phone",        "age",      "sex",
    "onlineService", "emailUser", "emailDomain",    "purchaseDate", "cpu",      "memoryMb",
    "videoCard",     "soundCard", "windows",        "modem",        "cdRom",    "joystick",
    "hardDiskMb",    "gameTypes", "gamesPurchased", "platforms",
};

CardFields SplitCardDataFile(std::string_view bytes) {
  CardFields card;
  std::string_view rest = bytes;
  // A trailing CR LF is stripped before splitting so it does not end up in the last field; its
  // absence alone makes the file not well formed.
  bool lineEnd = rest.size() >= 2 && rest.substr(rest.size() - 2) == "\r\n";
  if (lineEnd) rest.remove_suffix(2);

  int tabs = 0;
  for (int i = 0; i < kCardFieldCount; ++i) {
    // The last field takes all that remains, tabs included; the check below then rejects a file
    // that has extra fields.
    if (i == kCardFieldCount - 1) {
      card.fields[i] = rest;
      break;
    }
    size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) {
      // A short file stops here. "a\tb" fills two fields and leaves the rest unset, and "a\t"
      // fills only the first, because an empty remainder stays nullopt.
      if (!rest.empty()) card.fields[i] = rest;
      break;
    }
    card.fields[i] = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
    ++tabs;
  }
  // The last field is dereferenced only after tabs is found to be 27, which means the loop reached
  // it and set it.
  card.wellFormed =
      lineEnd && tabs == kCardFieldCount - 1 &&
      card.fields[kCardFieldCount - 1]->find_first_of("\t\r\n") == std::string_view::npos;
  if (card.wellFormed) {
    for (int i = 0; i < kCardFieldCount - 1; ++i) {
      if (card.fields[i]->find_first_of("\r\n") != std::string_view::npos) card.wellFormed = false;
    }
  }
  return card;
}

}  // namespace plovrecv
