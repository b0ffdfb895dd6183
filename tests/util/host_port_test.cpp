/*
 * Checks three functions. SplitHostPort splits at the last colon and strips brackets only when
 * they enclose the whole host. Ipv6BracketsError names the bracketed form for a bare IPv6 host.
 * ParsePort takes only decimal digits.
 */
#include "util/host_port.h"

#include <gtest/gtest.h>

namespace {

TEST(HostPort, SplitsAtTheLastColonAndTakesOffTheBrackets) {
  const struct {
    const char* text;
    bool split;
    const char* host;
    const char* port;
    bool bracketed;
  } cases[] = {
      {"127.0.0.1:6400", true, "127.0.0.1", "6400", false},
      {"example.com:http", true, "example.com", "http", false},
      {"[::1]:6480", true, "::1", "6480", true},
      {"[]:80", true, "", "80", true},
      {"::1:80", true, "::1", "80", false},  // the caller decides about brackets
      {"host:", true, "host", "", false},
      {"[v6]x:1", true, "[v6]x", "1", false},
      {":80", false, "", "", false},
      {"host", false, "", "", false},
      {"", false, "", "", false},
  };
  // ":80" fails but "[]:80" does not: an empty host is accepted only in brackets.
  for (const auto& c : cases) {
    const auto split = util::SplitHostPort(c.text);
    ASSERT_EQ(split.has_value(), c.split) << c.text;
    if (!split) continue;
    EXPECT_EQ(split->host, c.host) << c.text;
    EXPECT_EQ(split->port, c.port) << c.text;
    EXPECT_EQ(split->bracketed, c.bracketed) << c.text;
  }
}

TEST(HostPort, AnIpv6HostWithoutBracketsIsShownWithThem) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"::1:6400", "an IPv6 address goes in brackets: [::1]:6400"},
      {"fe80::2:80", "an IPv6 address goes in brackets: [fe80::2]:80"},
      {"[::1]:6400", ""},
      {"127.0.0.1:6400", ""},
      {"localhost:0", ""},
  };
  for (const auto& c : cases) {
    const auto split = util::SplitHostPort(c.text);
    // Every case splits; the error is empty when no brackets are needed.
    ASSERT_TRUE(split) << c.text;
    EXPECT_EQ(util::Ipv6BracketsError(*split), c.error) << c.text;
  }
}

TEST(HostPort, PortsAreDigitsUpTo65535) {
  EXPECT_EQ(util::ParsePort("0", 0), 0u);
  // The second argument is the smallest port allowed: "0" passes with 0 and fails with 1.
  EXPECT_EQ(util::ParsePort("0", 1), std::nullopt);
  EXPECT_EQ(util::ParsePort("1", 1), 1u);
  EXPECT_EQ(util::ParsePort("65535", 1), 65535u);
  EXPECT_EQ(util::ParsePort("0080", 1), 80u);
  // Signs, blanks, letters and values above 65535 fail, however many digits there are.
  for (const char* bad : {"", "65536", "99999999999999999999", "+80", "-1", "8a", " 80", "80 "}) {
    EXPECT_EQ(util::ParsePort(bad, 0), std::nullopt) << bad;
  }
}

}  // namespace
