/*
 * Builds login lines of the form code!type#size$(version), followed by a blank, a CRC key and a
 * line feed, and parses them back into a LoginInfo. The Line helper returns the built line with
 * its line feed, and each parse is given the line without it. ParseLoginLine answers kLoginValid,
 * kLoginBadCrc or kLoginBadForm. The key it accepts is spelled as FormatCrcKey spells it:
 * lower-case hex without leading zeros.
 */
#include "codec/login_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using plov::LoginInfo;
using plov::ParseLoginLine;

// A failed build returns an empty string as well as failing the expectation.
std::string Line(std::string_view loginString) {
  char line[plov::kLoginLineSize];
  char key[plov::kKeyBufferSize];
  int n = plov::BuildLoginLine(loginString, line, key);
  EXPECT_GT(n, 0);
  return std::string(line, n > 0 ? n : 0);
}

TEST(LoginLine, BuildsAndVerifiesTheCardsLogin) {
  char loginString[plov::kLoginLineSize];
  // 18 is 5 + 1 + 1 + 1 + 4 + 1 + 5: the code, '!', 2, '#', 2048, '$' and "(1.6)".
  ASSERT_EQ(plov::FormatLoginString("05801", 2, 2048, plov::kLoginVersion, loginString), 18);
  EXPECT_STREQ(loginString, "05801!2#2048$(1.6)");

  char line[plov::kLoginLineSize];
  char key[plov::kKeyBufferSize];
  int n = plov::BuildLoginLine(loginString, line, key);
  // The CRC-32 (IEEE 802.3) of the login string, worked out outside this code.
  EXPECT_EQ(std::string(line, n), "05801!2#2048$(1.6) 2c099b5b\n");
  EXPECT_STREQ(key, "2c099b5b");

  LoginInfo info;
  // n - 1 drops the line feed.
  ASSERT_EQ(ParseLoginLine(std::string_view(line, n - 1), info), plov::kLoginValid);
  EXPECT_STREQ(info.customerCode, "05801");
  EXPECT_EQ(info.protocolType, 2);
  EXPECT_EQ(info.blockSize, 2048);
  EXPECT_STREQ(info.version, "1.6");
  EXPECT_STREQ(info.key, key);
}

TEST(LoginLine, SmallCrcGivesShortKeyWithoutLeadingZeros) {
  // This login string's CRC-32 is 00003ecf (worked out outside this code).
  std::string loginString = "05871136!2#2048$(1.6)";
  char line[plov::kLoginLineSize];
  char key[plov::kKeyBufferSize];
  plov::BuildLoginLine(loginString, line, key);
  EXPECT_STREQ(key, "3ecf");
  EXPECT_STREQ(line, "05871136!2#2048$(1.6) 3ecf\n");
  LoginInfo info;
  std::string text(line);
  EXPECT_EQ(ParseLoginLine(text.substr(0, text.size() - 1), info), plov::kLoginValid);
  EXPECT_STREQ(info.key, key);
}

TEST(LoginLine, RefusesLoginStringsThatDoNotFitTheLine) {
  char line[plov::kLoginLineSize];
  char key[plov::kKeyBufferSize];
  // 69 characters fit: they, a blank, eight key digits and the line feed make 79. At 70 the build
  // is refused and line is left empty.
  EXPECT_EQ(plov::BuildLoginLine(std::string(69, 'A'), line, key), 79);
  EXPECT_EQ(plov::BuildLoginLine(std::string(70, 'A'), line, key), -1);
  EXPECT_STREQ(line, "");
  char loginString[plov::kLoginLineSize];
  // A 60-character code makes a 73-character login string, which FormatLoginString refuses with
  // -1.
  EXPECT_EQ(plov::FormatLoginString(std::string(60, 'C'), 2, 2048, "1.6", loginString), -1);
}

// The code holds a '!' and a byte above 0x7F, so the parser must not end the code at its first
// '!'. It must also accept such letters, while it refuses control characters below.
TEST(LoginLine, CustomerCodeMayHoldBangsAndCp437Letters) {
  std::string code = "058A!B\x82";
  LoginInfo info;
  std::string line = Line(code + "!11#128$(1.6)");
  ASSERT_EQ(ParseLoginLine(line.substr(0, line.size() - 1), info), plov::kLoginValid);
  EXPECT_EQ(std::string(info.customerCode), code);
  EXPECT_EQ(info.protocolType, 11);
  EXPECT_EQ(info.blockSize, 128);
}

// Changing only the last key digit keeps the key well formed, so the failure must be a bad CRC and
// not a bad form.
TEST(LoginLine, RejectsMalformedLinesAndWrongCrc) {
  std::string good = Line("05801!2#2048$(1.6)");
  good.pop_back();
  std::string keyText = good.substr(good.rfind(' ') + 1);
  std::string body = good.substr(0, good.rfind(' '));
  std::string wrongKey = keyText;
  wrongKey.back() = wrongKey.back() == '1' ? '2' : '1';

  LoginInfo info;
  EXPECT_EQ(ParseLoginLine(body + " " + wrongKey, info), plov::kLoginBadCrc);
  EXPECT_STREQ(info.customerCode, "") << "nothing announced from a failed line";

  // withCrc gives each malformed body its correct key, so only the body's form can be at fault.
  auto withCrc = [](std::string s) {
    std::string l = Line(s);
    return l.substr(0, l.size() - 1);
  };
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"empty", ""},
      {"no blank", body + keyText},
      {"upper-case key", body + " " + std::string(keyText.size(), 'A')},
      {"leading zero", body + " 0" + keyText},
      {"nine digits", body + " 123456789"},
      {"empty key", body + " "},
      {"no closing parenthesis", withCrc("05801!2#2048$(1.6")},
      {"no bang", withCrc("05801#2048$(1.6)")},
      {"no customer code", withCrc("!2#2048$(1.6)")},
      {"letters in block size", withCrc("05801!2#20x8$(1.6)")},
      {"negative protocol", withCrc("05801!-2#2048$(1.6)")},
      {"six-digit number", withCrc("05801!2#100000$(1.6)")},
      {"control character", withCrc("058\t01!2#2048$(1.6)")},
      {"longer than the line", std::string(100, 'a')},
  };
  // These cases set the key rules: lower-case only, no leading zero, at most eight digits, and not
  // empty. Number fields refuse signs, letters and six digits.
  for (const auto& c : cases)
    EXPECT_EQ(ParseLoginLine(c.line, info), plov::kLoginBadForm) << c.what;
}

}  // namespace
