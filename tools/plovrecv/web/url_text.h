#pragma once
// The parts of a request target the page reads: its path and the values of
// its query, percent-decoded, and whether a decoded text is UTF-8.

#include <string>
#include <string_view>

namespace plovrecv {

// %XX decoded (a "%" not followed by two hex digits stays as it is); with
// plusIsSpace, "+" becomes a space as in a query or a form.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// The decoded value of the first name=value pair of a query (the text after
// "?", pairs split at "&"), or "" when there is none.
std::string QueryValue(std::string_view query, std::string_view name);

// Whether text is well-formed UTF-8 without NUL: no stray continuation
// byte, no overlong form, no surrogate, nothing above U+10FFFF.
bool IsUtf8Text(std::string_view text);

}  // namespace plovrecv
