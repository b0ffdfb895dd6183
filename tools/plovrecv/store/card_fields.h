#pragma once
// The card data file as the receiving system reads it: one line of 28
// fields, each followed by a tab, the last by CR LF.

#include <array>
#include <optional>
#include <string_view>

namespace plovrecv {

inline constexpr int kCardFieldCount = 28;

// The record's field names, in file order; also the database's column names
// and the export's keys.
extern const std::array<const char*, kCardFieldCount> kCardFieldNames;

struct CardFields {
  // A field the file does not reach is empty (nullopt).
  std::array<std::optional<std::string_view>, kCardFieldCount> fields;
  // Exactly 28 fields, 27 tabs, CR LF at the end and no other line break.
  bool wellFormed = false;
};

// Splits the file on its tabs. A file cut short gives the fields it has, the
// last of them possibly cut; the views point into bytes.
CardFields SplitCardDataFile(std::string_view bytes);

}  // namespace plovrecv
