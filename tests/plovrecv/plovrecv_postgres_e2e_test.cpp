// plovrecv on PostgreSQL: two receivers into one throw-away server, fed by
// the independent sender of the tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/schema.h"
#include "support/loopback.h"
#include "support/plov_caller.h"
#include "support/postgres_server.h"

namespace {

using testing_pc::PostgresServer;
using testing_pc::RecvProcess;
using testing_pc::Register;

std::string Card(const std::string& name) {
  std::vector<std::string> fields(28, "");
  fields[0] = "SKYRIFT";
  fields[1] = name;
  return testing_pc::CardFile(fields);
}

class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pg_.started()) << pg_.error(); }
  std::vector<std::string> Args() const { return {"--db", pg_.Uri(), "--max-per-address", "64"}; }
  PostgresServer pg_;
};

TEST_F(PostgresTest, TwoReceiversStoreEachCardOnceAndHoldTheSizeLimit) {
  RecvProcess a(Args()), b(Args());
  ASSERT_TRUE(a.started()) << a.Log();
  ASSERT_TRUE(b.started()) << b.Log();

  // The same card through both receivers at once, several times over: one
  // row, every other arrival counted as a re-send.
  std::string card = Card("Racer");
  for (int round = 0; round < 3; ++round) {
    std::atomic<int> acked{0};
    std::thread first([&] { acked += Register(a.port(), card, 128, "R1") ? 1 : 0; });
    std::thread second([&] { acked += Register(b.port(), card, 128, "R1") ? 1 : 0; });
    first.join();
    second.join();
    EXPECT_EQ(acked, 2);
  }
  EXPECT_EQ(pg_.Sql("SELECT count(*), max(\"resendCount\") FROM registrations "
                    "WHERE \"customerCode\" = 'R1'"),
            "1|5\n");
  // The same bytes from another customer code are another registration.
  ASSERT_TRUE(Register(a.port(), card, 128, "R2"));
  EXPECT_EQ(pg_.Sql("SELECT count(*) FROM registrations"), "2\n");

  // A card file at the size limit is stored; one byte more is not.
  std::string big(8192, 'x');
  EXPECT_TRUE(Register(b.port(), big, 2048, "BIG"));
  EXPECT_FALSE(Register(b.port(), big + "x", 2048, "BIG2"));
  EXPECT_EQ(pg_.Sql("SELECT \"customerCode\", length(\"rawFile\") FROM registrations "
                    "WHERE \"customerCode\" LIKE 'BIG%'"),
            "BIG|8192\n");

  int status = -1;
  std::string csv = testing_pc::RunExport(pg_.Uri(), status, {"--format", "csv"});
  EXPECT_EQ(status, 0);
  EXPECT_NE(csv.find("SKYRIFT,Racer,"), std::string::npos) << csv;
  EXPECT_EQ(a.Stop(), 0) << a.Log();
  EXPECT_EQ(b.Stop(), 0) << b.Log();
}

// A registration stored without a caller's deadline (an import, a tool) is
// stored with no statement time-out instead of an overflowing one.
TEST_F(PostgresTest, ARegistrationWithoutADeadlineIsStored) {
  std::string error;
  auto store = plovrecv::OpenStore(pg_.Uri(), {}, error);
  ASSERT_TRUE(store) << error;
  plovrecv::StoredRegistration registration;
  registration.receivedAt = "2026-12-12T10:00:00Z";
  registration.customerCode = "NODEADLINE";
  registration.protocolType = 2;
  registration.blockSize = 128;
  registration.version = "1.6";
  registration.file = Card("Patient");
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  plovrecv::StoreOutcome outcome;
  store->Submit(registration, [&](const plovrecv::StoreOutcome& result) {
    std::lock_guard<std::mutex> lock(mutex);
    outcome = result;
    done = true;
    answered.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
  }
  EXPECT_TRUE(outcome.stored);
  store->Stop();
  EXPECT_EQ(pg_.Sql("SELECT count(*) FROM registrations WHERE \"customerCode\" = 'NODEADLINE'"),
            "1\n");
}

TEST_F(PostgresTest, AnOutageLosesNothingAckedAndAcksNothingMeanwhile) {
  RecvProcess a(Args()), b(Args());
  ASSERT_TRUE(a.started()) << a.Log();
  ASSERT_TRUE(b.started()) << b.Log();

  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::vector<std::pair<std::string, Clock::time_point>> acked;
  std::atomic<bool> running{true};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; running; ++i) {
        std::string code = "C" + std::to_string(t) + "-" + std::to_string(i);
        if (Register((t % 2 ? a : b).port(), Card(code), 128, code)) {
          std::lock_guard<std::mutex> lock(mutex);
          acked.emplace_back(code, Clock::now());
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(pg_.Stop());
  Clock::time_point down = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Clock::time_point up = Clock::now();
  ASSERT_TRUE(pg_.Start());
  // Back-off reconnects within a few seconds; then the calls are taken again.
  ASSERT_TRUE(a.WaitForLog("database connection back", 30000)) << a.Log();
  ASSERT_TRUE(b.WaitForLog("database connection back", 30000)) << b.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  running = false;
  for (auto& caller : callers) caller.join();

  std::set<std::string> stored;
  std::string rows = pg_.Sql("SELECT \"customerCode\" FROM registrations");
  size_t count = 0;
  for (size_t at = 0, lf; (lf = rows.find('\n', at)) != std::string::npos; at = lf + 1) {
    stored.insert(rows.substr(at, lf - at));
    ++count;
  }
  EXPECT_EQ(count, stored.size()) << "a registration stored twice";
  int during = 0;
  for (const auto& [code, when] : acked) {
    EXPECT_TRUE(stored.count(code)) << code << " was ACKed but is not stored";
    // An ACK sent just before the stop may arrive just after it.
    if (when > down + std::chrono::milliseconds(200) && when < up) ++during;
  }
  EXPECT_EQ(during, 0) << "ACKs while the database was away";
  EXPECT_GT(acked.size(), 4u);
  std::string log = a.Log();
  EXPECT_EQ(log.find("database connection lost"), log.rfind("database connection lost"))
      << "one line per outage\n"
      << log;
  EXPECT_EQ(a.Stop(), 0) << a.Log();
  EXPECT_EQ(b.Stop(), 0) << b.Log();
}

TEST_F(PostgresTest, RefusesAnUnreachableDatabaseAndANewerSchema) {
  std::string out = testing_pc::RunCommand(
      std::string(PLOV_BIN_DIR) +
      "/plovrecv --listen 127.0.0.1:0 --db 'postgresql://plov@/nodb?host=/nonexistent' 2>&1; "
      "echo \"rc=$?\"");
  EXPECT_NE(out.find("cannot open database postgresql://plov@/nodb"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
  EXPECT_EQ(out.find('\t'), std::string::npos) << "libpq's continuation tab: " << out;

  out = testing_pc::RunCommand(std::string(PLOV_BIN_DIR) +
                               "/plovrecv --db 'postgresql://plov:secret@localhost/plov' 2>&1; "
                               "echo \"rc=$?\"");
  EXPECT_NE(out.find("holds a password"), std::string::npos) << out;
  EXPECT_EQ(out.find("secret"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=2"), std::string::npos) << out;

  {
    RecvProcess first(Args());  // creates the schema
    ASSERT_TRUE(first.started()) << first.Log();
    EXPECT_EQ(first.Stop(), 0);
  }
  pg_.Sql("UPDATE schema_version SET version = 99");
  // The receiver and the readers alike.
  for (const std::string command :
       {"--listen 127.0.0.1:0", "export", "dashboard --http 127.0.0.1:0"}) {
    out = testing_pc::RunCommand(std::string(PLOV_BIN_DIR) + "/plovrecv " + command + " --db '" +
                                 pg_.Uri() + "' 2>&1; echo \"rc=$?\"");
    EXPECT_NE(out.find("schema version 99, newer than this plovrecv knows (" +
                       std::to_string(plovrecv::kSchemaVersion) + ")"),
              std::string::npos)
        << command << ": " << out;
    EXPECT_NE(out.find("rc=1"), std::string::npos) << command << ": " << out;
  }
}

}  // namespace
