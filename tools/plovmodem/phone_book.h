#pragma once
// The emulator's phone book: which dialled numbers lead where.
//
// Numbers are compared by their dialling digits only (0-9, * and #); dial
// modifiers (T, P, W, @, !, R, ;) and separators (blanks, '-', '(', ')',
// '.') are left out, and so are commas, the dialling pauses. A dial string
// is looked up in this order:
//   1. all of its digits ("9,18005551234" as "918005551234"), so an entry
//      may name a prefix together with the number;
//   2. when it has commas, the digits after the last comma ("18005551234"),
//      so an outside-line prefix in front of a known number still reaches it;
//   3. the default destination, when one is set.
// A dial string without any digit reaches nothing, not even the default.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace plovmodem {

struct Destination {
  enum class Kind { kTcp, kBusy };
  Kind kind = Kind::kTcp;
  std::string address;  // "HOST:PORT" for kTcp

  bool operator==(const Destination&) const = default;
};

class PhoneBook {
 public:
  // The dialling digits of a number: 0-9, * and #, in order.
  static std::string Digits(std::string_view number);

  // False when the number has no dialling digit. A later entry for the same
  // digits replaces the earlier one.
  bool Add(std::string_view number, Destination destination);
  void SetDefault(Destination destination) { default_ = std::move(destination); }

  std::optional<Destination> Lookup(std::string_view dialString) const;

 private:
  std::map<std::string, Destination> entries_;
  std::optional<Destination> default_;
};

}  // namespace plovmodem
