#pragma once
// Network addresses written HOST:PORT, an IPv6 host in brackets
// ([::1]:6400).

#include <optional>
#include <string>
#include <string_view>

namespace util {

struct HostPort {
  std::string host;        // without the brackets
  std::string port;        // the text after the last colon, unchecked
  bool bracketed = false;  // the host was written in brackets
};

// Splits text at its last colon and takes the brackets off the host;
// nothing when there is no colon or nothing before it. The caller checks
// the port, which may be empty, and whatever else its address needs.
std::optional<HostPort> SplitHostPort(std::string_view text);

// Empty when address is written right; for an IPv6 host without its
// brackets ("::1:6400") the message saying how to write it ("[::1]:6400").
std::string Ipv6BracketsError(const HostPort& address);

// A port number of digits only, from low to 65535; nothing otherwise.
std::optional<unsigned> ParsePort(std::string_view text, unsigned low);

}  // namespace util
