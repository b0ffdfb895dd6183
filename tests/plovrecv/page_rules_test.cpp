// The rules the page and the receiver decide by, away from any socket: who
// gives way when full, which Host names the page, what counts as loopback,
// the login limit, the Bearer scheme and what a search text may be.

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>
#include <vector>

#include "plovrecv/protocol/room_policy.h"
#include "plovrecv/web/http_auth.h"
#include "plovrecv/web/login_limiter.h"
#include "plovrecv/web/page_access.h"
#include "plovrecv/web/url_text.h"

namespace {

using plovrecv::RoomCandidate;
using std::chrono::seconds;

TEST(RoomPolicy, ACrowdGivesWayBeforeAnyoneElse) {
  const auto t = std::chrono::steady_clock::time_point{} + seconds(100);
  struct Case {
    const char* what;
    std::vector<RoomCandidate> candidates;
    std::optional<size_t> pick;
  };
  const Case cases[] = {
      {"nobody closable", {{"a", false, t - seconds(50)}, {"b", false, t}}, std::nullopt},
      {"only the closable one",
       {{"a", false, t - seconds(50)}, {"b", true, t}, {"a", false, t - seconds(40)}},
       1},
      {"the crowded address, though a lone one is older",
       {{"lone", true, t - seconds(90)}, {"crowd", true, t}, {"crowd", true, t - seconds(5)}},
       2},
      {"a logged-in crowd does not count",
       {{"lone", true, t - seconds(10)},
        {"crowd", false, t - seconds(90)},
        {"crowd", false, t - seconds(90)},
        {"crowd", true, t}},
       0},
      {"a tie goes to the longest silent",
       {{"a", true, t - seconds(1)}, {"b", true, t - seconds(7)}, {"c", true, t}},
       1},
  };
  for (const auto& c : cases) EXPECT_EQ(plovrecv::PickToClose(c.candidates), c.pick) << c.what;
}

TEST(PageAccess, LoopbackComesFromTheAddressAndTheHostMustNameIt) {
  namespace ip = boost::asio::ip;
  for (const char* yes : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(plovrecv::IsLoopbackAddress(ip::make_address(yes))) << yes;
  }
  for (const char* no : {"0.0.0.0", "::", "10.0.0.1", "::ffff:10.0.0.1", "128.0.0.1"}) {
    EXPECT_FALSE(plovrecv::IsLoopbackAddress(ip::make_address(no))) << no;
  }
  struct Case {
    const char* bound;
    uint16_t port;
    bool tls;
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1", 6480, false, "127.0.0.1:6480", true},
      {"127.0.0.1", 6480, false, "LocalHost:6480", true},
      {"127.0.0.1", 6480, false, "127.0.0.1", false},
      {"127.0.0.1", 6480, false, "127.0.0.1:6481", false},
      {"127.0.0.1", 6480, false, "127.0.0.1:6480.evil.example", false},
      {"127.0.0.1", 6480, false, "evil.example:6480", false},
      {"127.0.0.1", 6480, false, "", false},
      {"127.0.0.1", 80, false, "localhost", true},
      {"127.0.0.1", 443, false, "localhost", false},
      {"127.0.0.1", 443, true, "127.0.0.1", true},
      {"::1", 6480, false, "[::1]:6480", true},
      {"::1", 6480, false, "::1:6480", false},
  };
  for (const auto& c : cases) {
    auto names = plovrecv::LoopbackHostNames(ip::make_address(c.bound), c.port, c.tls);
    EXPECT_EQ(plovrecv::HostAllowed(c.host, names), c.allowed) << c.bound << " " << c.host;
  }
}

TEST(LoginLimiter, ABurstThenFivePerSecondPerAddress) {
  plovrecv::LoginLimiter limiter;
  const auto t = std::chrono::steady_clock::now();
  int allowed = 0;
  for (int i = 0; i < 30; ++i) allowed += limiter.Allow("a", t) ? 1 : 0;
  EXPECT_EQ(allowed, 10);
  EXPECT_TRUE(limiter.Allow("b", t)) << "each address has its own";
  EXPECT_FALSE(limiter.Allow("a", t + std::chrono::milliseconds(100)));
  EXPECT_TRUE(limiter.Allow("a", t + std::chrono::milliseconds(200)));
  EXPECT_FALSE(limiter.Allow("a", t + std::chrono::milliseconds(200)));
  EXPECT_TRUE(limiter.Allow("a", t + seconds(60)));
  limiter.Wrong();
  EXPECT_EQ(limiter.TakeSummary(),
            "http: login: 1 wrong tries and 22 refused as too many in the last minute");
  EXPECT_EQ(limiter.TakeSummary(), "");
}

// A session lasts its lifetime and not a moment more; the 65th pushes out
// the oldest; an id never handed out is never valid.
TEST(SessionTable, SessionsExpireAndTheOldestMakesRoom) {
  using Clock = plovrecv::SessionTable::Clock;
  plovrecv::SessionTable table;
  const Clock::time_point start{};
  const std::string first = table.Create(start);
  EXPECT_EQ(first.size(), 64u);
  EXPECT_TRUE(
      table.Valid(first, start + plovrecv::SessionTable::kLifetime - std::chrono::seconds(1)));
  EXPECT_FALSE(table.Valid(first, start + plovrecv::SessionTable::kLifetime));
  EXPECT_FALSE(table.Valid("", start));
  EXPECT_FALSE(table.Valid(std::string(64, '0'), start));

  const std::string second = table.Create(start);
  for (size_t i = 1; i < plovrecv::SessionTable::kMaxSessions; ++i) table.Create(start);
  EXPECT_FALSE(table.Valid(first, start)) << "the oldest made room";
  EXPECT_TRUE(table.Valid(second, start));
}

TEST(PageText, BearerSchemeAndSearchText) {
  struct Bearer {
    const char* header;
    const char* token;
  };
  const Bearer bearers[] = {
      {"Bearer abc", "abc"}, {"bearer abc", "abc"}, {"BEARER   abc", "abc"}, {"Bearerabc", ""},
      {"Basic abc", ""},     {"Bearer", ""},        {"Bear abc", ""},
  };
  for (const auto& b : bearers) EXPECT_EQ(plovrecv::BearerToken(b.header), b.token) << b.header;

  struct Text {
    std::string text;
    bool ok;
  };
  const Text texts[] = {
      {"smith", true},
      {"Ren\xc3\xa9", true},
      {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xff", false},
      {"Ren\xe9", false},
      {"\xc3", false},
      {"\xc0\xaf", false},
      {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& t : texts) EXPECT_EQ(plovrecv::IsUtf8Text(t.text), t.ok) << t.text;
  EXPECT_EQ(plovrecv::QueryValue("a=1&q=card%201+x&q=2", "q"), "card 1 x");
  EXPECT_EQ(plovrecv::QueryValue("q=%zz%4", "q"), "%zz%4");
  EXPECT_EQ(plovrecv::QueryValue("qq=1", "q"), "");
  // The login form's body: the field named exactly, its value decoded.
  const std::pair<const char*, const char*> forms[] = {
      {"token=a%2Bb+c%26d", "a+b c&d"},
      {"user=x&token=s%3D1&token=2", "s=1"},
      {"tokens=1&token", ""},
      {"token=%4", "%4"},
      {"", ""},
  };
  for (const auto& [body, value] : forms) {
    EXPECT_EQ(plovrecv::FormValue(body, "token"), value) << body;
  }
}

}  // namespace
