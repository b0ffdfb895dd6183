#include "pc/scoped.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "card/record.h"
#include "driver/run_state.h"
#include "kit/kit.h"
#include "kit/window_stack.h"
#include "pc/pc.h"
#include "pc/scoped_impl.h"
#include "serial/timing.h"
#include "transfer/session_flags.h"

namespace {

struct Tally {
  int value = 7;
};

}  // namespace

template class pc::Scoped<Tally>;

namespace {

using ScopedTally = pc::Scoped<Tally>;

TEST(Scoped, InstallsFreshOrGivenInstancesAndRestoresThemInTurn) {
  Tally& processDefault = ScopedTally::Current();
  EXPECT_EQ(&ScopedTally::Current(), &processDefault) << "one default for the process";
  processDefault.value = 1;
  {
    ScopedTally fresh;
    EXPECT_NE(&ScopedTally::Current(), &processDefault);
    EXPECT_EQ(ScopedTally::Current().value, 7) << "a fresh instance is default-made";
    ScopedTally::Current().value = 2;
    Tally given{3};
    {
      ScopedTally scoped(given);
      EXPECT_EQ(&ScopedTally::Current(), &given);
      ScopedTally::Current().value = 4;
    }
    EXPECT_EQ(given.value, 4);
    EXPECT_EQ(ScopedTally::Current().value, 2) << "the outer fresh one is back, untouched";
  }
  EXPECT_EQ(&ScopedTally::Current(), &processDefault);
  EXPECT_EQ(processDefault.value, 1);
}

// The test programs' main gives every test fresh state. Each of these two
// tests checks that it starts clean and then dirties the state; whichever
// runs second fails if anything leaked from the first.
void ExpectCleanThenDirty() {
  EXPECT_TRUE(plov::TheRecord().lastName.empty());
  EXPECT_STREQ(plov::ThePublisher().productName.c_str(), "SKYRIFT");
  EXPECT_EQ(plov::TheRun().counters.runCount, 0);
  EXPECT_FALSE(plov::TheTimers().started);
  EXPECT_FALSE(plov::TheSessionFlags().abortPending);
  EXPECT_EQ(kit::WindowDepth(), 0);
  EXPECT_EQ(pc::ThePc().GetVector(0x24), nullptr);

  plov::TheRecord().lastName.Set("Leaked");
  plov::ThePublisher().productName.Set("LEAKED");
  plov::TheRun().counters.runCount = 9;
  plov::TheTimers().started = true;
  plov::TheSessionFlags().abortPending = true;
  kit::OpenWindow(0, 1, 1, 5, 20, 0, 0x1B, 0x1B);
  pc::ThePc().SetVector(0x24, [] {});
}

TEST(FreshStatePerTest, First) {
  ExpectCleanThenDirty();
}

TEST(FreshStatePerTest, Second) {
  ExpectCleanThenDirty();
}

// Every kind of process-wide state the program keeps is one the fresh state
// installs: a new Scoped<T> in src/ that the fresh state forgot would leak
// from one test into the next.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    std::string name = (*it)[1];
    if (name.find("::") == std::string::npos) name = "pc::" + name;  // inside namespace pc
    found.insert(name);
  }
  return found;
}

TEST(FreshStatePerTest, InstallsEveryStateTheProgramKeeps) {
  const std::filesystem::path root = PLOV_SOURCE_DIR;
  const std::regex instantiation(R"(template class (?:pc::)?Scoped<([A-Za-z_:]+)>;)");
  std::set<std::string> kept;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src")) {
    if (entry.path().extension() != ".cpp") continue;
    kept.merge(Matches(ReadAll(entry.path()), instantiation));
  }
  const std::set<std::string> installed =
      Matches(ReadAll(root / "tests/support/fresh_state.h"),
              std::regex(R"(pc::Scoped<([A-Za-z_:]+)> [a-zA-Z]+_;)"));
  ASSERT_GE(kept.size(), 20u);
  EXPECT_EQ(kept, installed);
}

}  // namespace
