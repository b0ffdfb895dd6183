// A person's requests and retention on SQLite: the access export, the erase
// that leaves no trace in the database's files, retention by a clock the test
// sets, the process figures, and the commands' usage errors.

#include "support/registration_duties.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "plovrecv/cli/command_line.h"
#include "plovrecv/protocol/process_metrics.h"
#include "plovrecv/store/registration_reader.h"
#include "plovrecv/store/retention.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "util/utc_time.h"

namespace {

TEST(RegistrationDuties, SqliteExportsAPersonAndErasesEveryTrace) {
  testing_pc::TempDir dir;
  std::string db = dir.File("r.db");
  // Reads the raw bytes of the database file and its -wal file, so the erase is checked against
  // what is on disk and not only against queries.
  testing_pc::CheckAccessExportAndErase(
      db, [&] { return testing_pc::ReadFileText(db) + testing_pc::ReadFileText(db + "-wal"); });
}

long long CountRows(const std::string& db) {
  std::string error;
  auto reader = plovrecv::RegistrationReader::Open(db, error);
  // Stays -1 if the reader does not open or the callback never runs.
  long long count = -1;
  if (!reader) return count;
  reader->Query(
      "SELECT COUNT(*) FROM registrations", {},
      [&](const plovrecv::QueryRow& row) {
        count = std::stoll(std::string(*row.values[0]));
        return false;
      },
      error);
  return count;
}

TEST(RegistrationDuties, RetentionRemovesWhatIsOlderThanTheDaysByTheClockGiven) {
  using std::chrono::hours;
  testing_pc::TempDir dir;
  std::string db = dir.File("r.db");
  std::string error;
  auto store = plovrecv::OpenStore(db, {}, error);
  ASSERT_TRUE(store) << error;
  // 2026-06-01T12:00Z. With 30 days kept, the cards 400, 40 and 31 days old go and the cards 29,
  // 10 and 1 day old stay.
  auto clock = std::chrono::sys_days(std::chrono::year(2026) / 6 / 1) + hours(12);
  // Days before the clock's time that each card was received.
  const int ages[] = {400, 40, 31, 29, 10, 1};
  for (int age : ages) {
    std::string when = util::UtcTimestamp(clock - hours(24) * age);
    ASSERT_TRUE(testing_pc::StoreCard(*store, "A" + std::to_string(age),
                                      testing_pc::DistinctCard("AGE" + std::to_string(age)), when)
                    .stored);
  }
  plovrecv::OldestRegistrationMetric oldest(db);
  auto gauge = [&] {
    std::string text = oldest.Text();
    size_t at = text.find("\nplovrecv_oldest_registration_timestamp_seconds ");
    // `at` points at the newline, and the metric name has no space, so the first space after at +
    // 1 is the separator; stod skips it and reads the number.
    return at == std::string::npos ? -1.0 : std::stod(text.substr(text.find(' ', at + 1)));
  };
  auto unixSeconds = [](auto time) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count());
  };
  EXPECT_EQ(gauge(), unixSeconds(clock - hours(24 * 400)));

  plovrecv::RetentionOptions options;
  options.db = db;
  options.days = 30;
  options.batch = 1;  // one row a transaction: the batches add up
  options.pause = std::chrono::milliseconds(0);
  options.now = [&] { return clock; };
  plovrecv::Retention retention(options);
  // May has 31 days, so 30 days before June 1 at noon is May 2 at noon.
  EXPECT_EQ(retention.Cutoff(), "2026-05-02T12:00:00.000Z");
  EXPECT_EQ(retention.RunOnce(), 3);
  EXPECT_EQ(CountRows(db), 3);
  EXPECT_EQ(gauge(), unixSeconds(clock - hours(24 * 29)));
  EXPECT_EQ(retention.RunOnce(), 0) << "nothing more is old enough";
  // Ten days on, the cards that were 29, 10 and 1 days old are 39, 20 and 11 days old; only the
  // first is past the cutoff.
  clock += hours(24 * 10);
  EXPECT_EQ(retention.RunOnce(), 1) << "the 29-day-old card is now 39 days old";
  EXPECT_EQ(CountRows(db), 2);

  // By hand, to a date: what was received before that day's start.
  EXPECT_EQ(plovrecv::PurgeBefore(
                db, "2026-05-31", 500, [] { return true; }, error),
            1)
      << error;
  EXPECT_EQ(CountRows(db), 1);
  store->Stop();
}

TEST(ProcessMetrics, GivesTheProcessFiguresAndReadsTimes) {
  std::string text = plovrecv::ProcessMetricsText();
  auto value = [&](const std::string& name) {
    size_t at = text.find("\n" + name + " ");
    // name.size() + 2 skips the newline and the space around the name.
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + name.size() + 2));
  };
  EXPECT_GT(value("process_resident_memory_bytes"), 1e6);
  EXPECT_GE(value("process_open_fds"), 3);
  EXPECT_GE(value("process_max_fds"), value("process_open_fds"));
  double now = static_cast<double>(std::time(nullptr));
  EXPECT_LE(value("process_start_time_seconds"), now + 1);
  EXPECT_GT(value("process_start_time_seconds"), now - 3600) << text;
  EXPECT_GE(value("process_cpu_seconds_total"), 0);
  EXPECT_NE(text.find("# TYPE process_cpu_seconds_total counter"), std::string::npos);

  // 2026-12-12 at midnight is 1797033600; adding 13:45 (49500 s) and the 0.25 s gives the second
  // entry. A leap day and the form without milliseconds are read, while a space instead of 'T',
  // slashes or empty text give no value.
  const std::pair<const char*, double> times[] = {
      {"1970-01-01T00:00:00.000Z", 0},
      {"2026-12-12T13:45:00.250Z", 1797083100.25},
      {"2026-12-12", 1797033600},
      {"2024-02-29T00:00:01Z", 1709164801},
      {"2026-12-12 13:45", -1},
      {"12/12/2026", -1},
      {"", -1},
  };
  for (const auto& [time, expected] : times) {
    EXPECT_EQ(plovrecv::UnixSeconds(time).value_or(-1), expected) << time;
  }
}

// Each line must be refused as a usage error with exit status 2.
TEST(DutyCommands, RefuseIncompleteOrAmbiguousCommandLines) {
  const std::vector<std::vector<const char*>> cases = {
      {"erase", "--db", "x.db"},
      {"erase", "--id", "1"},
      {"erase", "--db", "x.db", "--id", "1", "--email", "a@b.c"},
      {"erase", "--db", "x.db", "--id", "0"},
      {"erase", "--db", "x.db", "--id", "12x"},
      {"erase", "--db", "x.db", "--email", "@"},
      {"erase", "--db", "x.db", "--email", " @b.c"},
      {"erase", "--db", "x.db", "--email", "a@"},
      {"erase", "--db", "x.db", "--customer-code", ""},
      {"erase", "--db", "x.db", "--customer-code", "C1", "extra"},
      {"export", "--db", "x.db", "--customer-code", "C1"},
      {"export", "--db", "x.db", "--format", "json"},
      {"export", "--db", "x.db", "--format", "json", "--email", "a@b.c", "--since", "2026-01-01"},
      {"purge", "--db", "x.db"},
      {"purge", "--before", "2026-01-01"},
      {"purge", "--db", "x.db", "--before", "yesterday"},
      {"--retain-days", "-1"},
      {"--retain-days", "36501"},
  };
  for (const auto& c : cases) {
    // argv[0] is the program name and the list ends in a null, which argc leaves out; `line`
    // collects the words for the failure message.
    std::vector<char*> argv = {const_cast<char*>("plovrecv")};
    std::string line;
    for (const char* word : c) {
      argv.push_back(const_cast<char*>(word));
      line += std::string(word) + " ";
    }
    argv.push_back(nullptr);
    EXPECT_EQ(plovrecv::RunPlovrecv(static_cast<int>(argv.size() - 1), argv.data()), 2) << line;
  }
}

}  // namespace
