/*
 * Loopback is judged on the bound address itself. The Host names that address yields are matched
 * letter for letter, but without regard to case.
 */
#include "plovrecv/web/page_access.h"

#include <algorithm>
#include <cctype>

namespace plovrecv {

bool IsLoopbackAddress(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().is_loopback();
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).is_loopback();
  }
  return v6.is_loopback();
}

std::vector<std::string> LoopbackHostNames(const boost::asio::ip::address& address, uint16_t port,
                                           bool tls) {
  std::string literal = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  std::vector<std::string> names;
  for (const std::string& name : {std::string("localhost"), literal}) {
    names.push_back(name + ":" + std::to_string(port));
    if (port == (tls ? 443 : 80)) names.push_back(name);
  }
  return names;
}

bool HostAllowed(std::string_view host, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    // The length test comes first, which keeps std::equal from reading past the end of host.
    return name.size() == host.size() &&
           std::equal(name.begin(), name.end(), host.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  });
}

}  // namespace plovrecv
