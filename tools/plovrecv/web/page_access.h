#pragma once
// Who may reach the page without its token: only this machine, decided from
// the address the page is bound to (never from the name it was given), and
// only through a Host that names that address, so that a web site visited
// in a browser cannot read the page through a name of its own that points
// here.

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plovrecv {

// 127.0.0.0/8, ::1, and 127.x written as an IPv4-mapped IPv6 address.
bool IsLoopbackAddress(const boost::asio::ip::address& address);

// The Host values that name the page bound on a loopback address and port:
// "localhost" and the address itself (IPv6 in brackets), each with ":port",
// and without it too when port is the scheme's own (80, or 443 with TLS).
std::vector<std::string> LoopbackHostNames(const boost::asio::ip::address& address, uint16_t port,
                                           bool tls);

// Whether a Host header is one of names, letters in any case.
bool HostAllowed(std::string_view host, const std::vector<std::string>& names);

}  // namespace plovrecv
