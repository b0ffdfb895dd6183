#pragma once
// Card field values as people read them: the card writes most fields padded
// with blanks to a fixed width, the phone as bare digits and the purchase
// date as MMDDYY. These helpers give the trimmed and readable forms.

#include <optional>
#include <string>
#include <string_view>

namespace plovrecv {

// True for the fields the card pads with blanks to a fixed width; the mark
// strings (gameTypes, platforms) and the free fields are written as they are.
bool IsPaddedField(int index);

// The value without the trailing blanks of its padding.
std::string_view TrimPadding(std::string_view value);

// "(217) 555-0123" for ten digits (blanks around them ignored); nullopt for
// anything else (an incomplete number stays readable in `phone`).
std::optional<std::string> PhoneDisplay(std::string_view phone);

// "2026-12-12" for the stored "121226" (MMDDYY; years 70-99 are 19xx, 00-69
// are 20xx); nullopt when the value is not a real calendar date.
std::optional<std::string> PurchaseDateIso(std::string_view purchaseDate);

}  // namespace plovrecv
