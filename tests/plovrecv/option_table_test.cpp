// A command's option table: getopt_long's reading and the help's lines, both
// from the one declaration of each option.

#include "plovrecv/cli/option_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Parsed {
  std::optional<int> status;
  int count = 5;
  std::string name;
  bool flag = false;
};

Parsed ParseWords(std::vector<std::string> words) {
  Parsed p;
  const plovrecv::OptionTable table = {
      {"count", "N", "", plovrecv::CountReader(1, 9, p.count, "--count needs 1 to 9")},
      {"name", "TEXT", "", plovrecv::TextReader(p.name, "--name needs a name")},
      {"flag", "", "", plovrecv::FlagReader(p.flag)},
      {"stop", "", "", [](std::string_view) { return std::optional(7); }, 's'},
  };
  words.insert(words.begin(), "cmd");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  p.status = plovrecv::ReadOptions(table, static_cast<int>(words.size()), argv.data());
  return p;
}

TEST(OptionTable, ReadsEachOptionByItsDeclaration) {
  struct Case {
    std::vector<std::string> words;
    std::optional<int> status;
    int count;
    std::string name;
    bool flag;
  };
  const Case cases[] = {
      {{}, std::nullopt, 5, "", false},
      {{"--count", "3", "--name=x y", "--flag"}, std::nullopt, 3, "x y", true},
      {{"--count=0"}, 2, 5, "", false},  // out of range: value untouched
      {{"--count", "10"}, 2, 5, "", false},
      {{"--name="}, 2, 5, "", false},                             // empty text
      {{"--count"}, 2, 5, "", false},                             // missing value
      {{"--bogus"}, 2, 5, "", false},                             // unknown option
      {{"--flag=1"}, 2, 5, "", false},                            // a flag takes no value
      {{"--flag", "left-over"}, 2, 5, "", true},                  // a word after the options
      {{"--count", "4", "-s", "--count", "6"}, 7, 4, "", false},  // a reader stops the reading
      {{"--stop"}, 7, 5, "", false},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const auto& w : c.words) words += w + " ";
    SCOPED_TRACE(words);
    Parsed p = ParseWords(c.words);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.count, c.count);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.flag, c.flag);
  }
}

TEST(OptionTable, HelpLinesStartTheTextAtOneColumn) {
  const plovrecv::OptionTable table = {
      {"listen", "HOST:PORT", "where to listen\n(default here)", nullptr},
      {"hidden", "X", "", nullptr},
      {"version", "", "print the version", nullptr},
  };
  EXPECT_EQ(plovrecv::OptionsHelp(table),
            "  --listen HOST:PORT          where to listen\n"
            "                              (default here)\n"
            "  --version                   print the version\n");
}

}  // namespace
