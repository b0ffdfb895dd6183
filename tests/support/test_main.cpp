// The test programs' main. Every test runs on fresh process-wide state
// (FreshState), installed before its fixture is made and taken away after
// its fixture is gone, so tests pass in any order.
//
// A test that skips itself because something it needs is missing (tmux, a CUPS scheduler, a
// terminfo entry) passes quietly on a developer's machine; with PLOV_REQUIRE_E2E=1 (set by CI) such
// a skip makes the program fail, so a green CI run means every test really ran.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "support/fresh_state.h"

namespace {

class SkipCounter : public ::testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (result.skipped()) {
      ++skipped_;
      std::fprintf(stderr, "skipped although PLOV_REQUIRE_E2E=1: %s\n",
                   result.message() != nullptr ? result.message() : "");
    }
  }
  int skipped() const { return skipped_; }

 private:
  int skipped_ = 0;
};

class FreshStatePerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { state_.emplace(); }
  void OnTestEnd(const ::testing::TestInfo&) override { state_.reset(); }

 private:
  std::optional<testing_pc::FreshState> state_;
};

bool SkipsAreFailures() {
  const char* value = std::getenv("PLOV_REQUIRE_E2E");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStatePerTest);
  SkipCounter* counter = nullptr;
  if (SkipsAreFailures()) {
    counter = new SkipCounter;  // owned by the listener list from here on
    ::testing::UnitTest::GetInstance()->listeners().Append(counter);
  }
  int rc = RUN_ALL_TESTS();
  if (rc == 0 && counter != nullptr && counter->skipped() > 0) rc = 1;
  return rc;
}
