/*
 * Turns raw card values into display forms: it trims blank padding, formats a ten-digit phone
 * number and converts an MMDDYY purchase date to an ISO date. Each converter first trims blanks on
 * both sides and returns nullopt for any value not of the exact expected shape.
 */
#include "plovrecv/store/card_values.h"

#include <algorithm>
#include <chrono>

#include "util/utc_time.h"

namespace plovrecv {

namespace {

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The caller must pass at least two characters already checked to be digits.
int TwoDigits(std::string_view text) {
  return (text[0] - '0') * 10 + (text[1] - '0');
}

std::string_view TrimBlanks(std::string_view value) {
  size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

}  // namespace

// index is the 0-based position in kCardFieldNames, so index 1 (firstName) is number 2.
bool IsPaddedField(int index) {
  // firstName..sex (2-12) and purchaseDate..hardDiskMb (16-25), counted from 1.
  int number = index + 1;
  return (number >= 2 && number <= 12) || (number >= 16 && number <= 25);
}

std::string_view TrimPadding(std::string_view value) {
  // Only trailing blanks go and leading blanks stay; an empty or all-blank value gives an empty
  // view.
  size_t last = value.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : value.substr(0, last + 1);
}

std::optional<std::string> PhoneDisplay(std::string_view phone) {
  std::string_view digits = TrimBlanks(phone);
  if (digits.size() != 10 || !AllDigits(digits)) return std::nullopt;
  std::string out = "(";
  // " 8005550199 " trims to ten digits and becomes "(800) 555-0199".
  out.append(digits.substr(0, 3));
  out += ") ";
  out.append(digits.substr(3, 3));
  out += "-";
  out.append(digits.substr(6));
  return out;
}

std::optional<std::string> PurchaseDateIso(std::string_view purchaseDate) {
  std::string_view digits = TrimBlanks(purchaseDate);
  if (digits.size() != 6 || !AllDigits(digits)) return std::nullopt;
  int month = TwoDigits(digits.substr(0, 2));
  int day = TwoDigits(digits.substr(2, 2));
  int year = TwoDigits(digits.substr(4, 2));
  // "121226" gives month 12, day 12 and year 26, so 2026; "010170" gives 1970.
  year += year >= 70 ? 1900 : 2000;
  const std::chrono::year_month_day date = std::chrono::year{year} / month / day;
  // Month 00 or 13 and day 00 also fail ok() here.
  if (!date.ok()) return std::nullopt;  // no such day, 30 February included
  return util::UtcDate(std::chrono::sys_days(date));
}

}  // namespace plovrecv
