/*
 * Tests ParseOptions, which turns an argument list into ParsedOptions carrying either filled-in
 * options or an error naming the first mistake, plus warnings and help and version flags. Cases
 * cover full command lines, values attached with "=" or given as separate words, and dial entries
 * written "NUMBER=HOST:PORT" or "NUMBER=busy". Error checks cover missing values, unknown words,
 * ports outside 1-65535 and unbracketed IPv6 hosts. Exactly one of --link and --listen-serial must
 * be given, and --baud draws a warning when paired with --link.
 */
#include "plovmodem/options.h"

#include <gtest/gtest.h>

namespace plovmodem {
namespace {

// A dial entry keeps its number text as written, "9,18005551234", with the Destination after '='.
// "busy" becomes kBusy, and a bracketed IPv6 host is accepted.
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

// Each line must fail with a non-empty reason. Examples are both line options, no line option,
// port 0 or 65536, an unbracketed IPv6 host, speed 0 or "24OO", and baud -1.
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

// Scanning stops at the first mistake: "stray" is named before "--frobnicate". "--" is an unknown
// option, not an end-of-options marker.
TEST(PlovmodemOptions, NamesTheFirstMistakeInOrder) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--link"}, "--link needs a value"},
      {{"--link", "a", "--dial"}, "--dial needs a value"},
      {{"--link", ""}, "--link needs a path"},
      {{"--link", "a", "stray", "--frobnicate"}, "unknown option stray"},
      {{"--link", "a", "--frobnicate", "stray"}, "unknown option --frobnicate"},
      {{"--link", "a", "-x"}, "unknown option -x"},
      {{"--link", "a", "--quiet=yes"}, "unknown option --quiet=yes"},
      {{"--link", "a", "--"}, "unknown option --"},
      {{"--link", "a", "--", "--quiet"}, "unknown option --"},
      {{"--baud", "9600"}, "give either --link PATH or --listen-serial DEV"},
      {{"--link", "a", "--dial", "1=host"}, "--dial 1=host: want HOST:PORT or busy after '='"},
      {{"--link", "a", "--default", "::1:80"},
       "--default ::1:80: an IPv6 address goes in brackets: [::1]:80"},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = ParseOptions(c.args);
    EXPECT_FALSE(parsed.options) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
}

// A separate value is taken even when it begins with dashes: "--link --quiet" makes the path
// "--quiet" and leaves quiet false.
TEST(PlovmodemOptions, TakesValuesThatLookLikeOptionsAndTheEqualsForm) {
  const ParsedOptions parsed =
      ParseOptions({"--link=/tmp/ttyM", "--dial", "-1=busy", "--connect-speed=9600"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->linkPath, "/tmp/ttyM");
  ASSERT_EQ(parsed.options->dial.size(), 1u);
  EXPECT_EQ(parsed.options->dial[0].first, "-1");
  EXPECT_EQ(parsed.options->connectSpeed, 9600u);
  const ParsedOptions link = ParseOptions({"--link", "--quiet"});
  ASSERT_TRUE(link.options) << link.error;
  EXPECT_EQ(link.options->linkPath, "--quiet");
  EXPECT_FALSE(link.options->quiet);
  // Help wins over what follows, not over a mistake before it.
  EXPECT_TRUE(ParseOptions({"-h", "--frobnicate"}).help);
  EXPECT_FALSE(ParseOptions({"--frobnicate", "--help"}).help);
}

// Both --dial and --default name the port and the 1-65535 range, for plain and bracketed hosts.
TEST(PlovmodemOptions, NamesAPortOutOfRange) {
  for (const char* dial : {"123=host:99999", "123=host:0", "123=[::1]:70000"}) {
    const ParsedOptions parsed = ParseOptions({"--link", "a", "--dial", dial});
    EXPECT_FALSE(parsed.options) << dial;
    EXPECT_NE(parsed.error.find("out of range (1-65535)"), std::string::npos) << parsed.error;
  }
  const ParsedOptions parsed = ParseOptions({"--link", "a", "--default", "host:65536"});
  EXPECT_NE(parsed.error.find("port 65536 is out of range"), std::string::npos) << parsed.error;
}

// --baud is warned about only with --link; with --listen-serial it produces no warning.
TEST(PlovmodemOptions, WarnsOnlyWhenBaudIsIgnored) {
  const ParsedOptions withLink = ParseOptions({"--link", "a", "--baud", "9600"});
  ASSERT_TRUE(withLink.options) << withLink.error;
  ASSERT_EQ(withLink.warnings.size(), 1u);
  EXPECT_NE(withLink.warnings[0].find("--baud is ignored with --link"), std::string::npos);
  const ParsedOptions serial = ParseOptions({"--listen-serial", "/dev/ttyS0", "--baud", "9600"});
  ASSERT_TRUE(serial.options) << serial.error;
  EXPECT_TRUE(serial.warnings.empty());
  EXPECT_TRUE(ParseOptions({"--version"}).version);
}

}  // namespace
}  // namespace plovmodem
