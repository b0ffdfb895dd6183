/*
 * Reduces numbers to their dialling digits and looks a dial string up in the map by all of its
 * digits, then by the digits after its last comma, then falls back to the optional default.
 */
#include "phone_book.h"

namespace plovmodem {

namespace {

bool IsDialDigit(char c) {
  return (c >= '0' && c <= '9') || c == '*' || c == '#';
}

}  // namespace

std::string PhoneBook::Digits(std::string_view number) {
  std::string digits;
  for (char c : number) {
    if (IsDialDigit(c)) digits.push_back(c);
  }
  return digits;
}

bool PhoneBook::Add(std::string_view number, Destination destination) {
  std::string digits = Digits(number);
  if (digits.empty()) return false;
  entries_[digits] = std::move(destination);
  return true;
}

std::optional<Destination> PhoneBook::Lookup(std::string_view dialString) const {
  const std::string all = Digits(dialString);
  // A string without any digit returns nothing, not even the default.
  if (all.empty()) return std::nullopt;
  if (auto it = entries_.find(all); it != entries_.end()) return it->second;
  if (auto comma = dialString.rfind(','); comma != std::string_view::npos) {
    const std::string tail = Digits(dialString.substr(comma + 1));
    // The check for an empty tail makes "5," skip this step and go to the default.
    if (auto it = entries_.find(tail); !tail.empty() && it != entries_.end()) return it->second;
  }
  return default_;
}

}  // namespace plovmodem
