#include "plovmodem/options.h"

#include <gtest/gtest.h>

namespace plovmodem {
namespace {

TEST(PlovmodemOptions, ReadsAFullCommandLine) {
  const ParsedOptions parsed = ParseOptions(
      {"--link", "/tmp/ttyM", "--dial", "9,18005551234=127.0.0.1:2000", "--dial", "5550000=busy",
       "--default", "[::1]:2001", "--connect-speed", "9600", "--quiet"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const Options& o = *parsed.options;
  EXPECT_EQ(o.linkPath, "/tmp/ttyM");
  ASSERT_EQ(o.dial.size(), 2u);
  EXPECT_EQ(o.dial[0].first, "9,18005551234");
  EXPECT_EQ(o.dial[0].second, (Destination{Destination::Kind::kTcp, "127.0.0.1:2000"}));
  EXPECT_EQ(o.dial[1].second.kind, Destination::Kind::kBusy);
  EXPECT_EQ(o.defaultDestination, (Destination{Destination::Kind::kTcp, "[::1]:2001"}));
  EXPECT_EQ(o.connectSpeed, 9600u);
  EXPECT_TRUE(o.quiet);
}

TEST(PlovmodemOptions, RejectsBadCommandLinesWithAReason) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--link", "a", "--listen-serial", "/dev/ttyS0"},
      {"--link"},
      {"--link", "a", "--frobnicate"},
      {"--link", "a", "--dial", "123"},
      {"--link", "a", "--dial", "=host:1"},
      {"--link", "a", "--dial", "123=host"},
      {"--link", "a", "--dial", "123=host:0"},
      {"--link", "a", "--dial", "123=host:65536"},
      {"--link", "a", "--dial", "123=::1:80"},
      {"--link", "a", "--default", ":80"},
      {"--link", "a", "--connect-speed", "0"},
      {"--link", "a", "--connect-speed", "24OO"},
      {"--listen-serial", "/dev/ttyS0", "--baud", "-1"},
  };
  for (const auto& args : bad) {
    const ParsedOptions parsed = ParseOptions(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_FALSE(parsed.options) << joined;
    EXPECT_FALSE(parsed.error.empty()) << joined;
  }
}

}  // namespace
}  // namespace plovmodem
