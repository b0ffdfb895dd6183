#pragma once
// The card text file (PLOVCARD.TXT): the 53-line registration card that the
// user prints and mails or faxes to the publisher.

namespace plov {

struct CalendarDate {
  int year = 0;   // e.g. 2001
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// Today's date, as DOS gives it from the PC's clock.
CalendarDate Today();

// The date of writing as the card shows it: MM-DD-YY, eight characters.
void FormatCardDate(const CalendarDate& date, char out[9]);

inline constexpr int kCardTextWritten = 0;
inline constexpr int kCardTextNotOpened = 1;
inline constexpr int kCardTextShortWrite = 2;

// Writes the card from TheRecord() and ThePublisher(), dated today (or the
// given date): 0 written and closed, 1 the file cannot be created, 2 the
// disk took less than the whole card.
int WriteCardTextFile(const char* path);
int WriteCardTextFile(const char* path, const CalendarDate& today);

}  // namespace plov
