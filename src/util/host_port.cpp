/*
 * Parses HOST:PORT text in separate steps: SplitHostPort cuts it at the last colon and strips
 * brackets, Ipv6BracketsError flags an IPv6 host written without them, and ParsePort checks the
 * port's digits.
 */
#include "util/host_port.h"

namespace util {

std::optional<HostPort> SplitHostPort(std::string_view text) {
  // Using the last colon, "[::1]:6400" gives host "::1" and port "6400". "::1:6400" gives the same
  // pieces, but with bracketed left false.
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  HostPort split;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    split.bracketed = true;
  }
  split.host = std::string(host);
  split.port = std::string(text.substr(colon + 1));
  return split;
}

std::string Ipv6BracketsError(const HostPort& address) {
  if (address.bracketed || address.host.find(':') == std::string::npos) return {};
  return "an IPv6 address goes in brackets: [" + address.host + "]:" + address.port;
}

std::optional<unsigned> ParsePort(std::string_view text, unsigned low) {
  if (text.empty()) return std::nullopt;
  unsigned port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros are allowed; a value past the limit stays past it.
    if (port <= 65535) port = port * 10 + static_cast<unsigned>(c - '0');
  }
  // For "700000" the digits stop adding at 70000, so an overlong port cannot wrap around and is
  // refused here.
  if (port < low || port > 65535) return std::nullopt;
  return port;
}

}  // namespace util
