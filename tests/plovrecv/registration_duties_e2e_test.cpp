// A person's requests on PostgreSQL, and the real receiver with its page,
// its retention and the erase and export commands, whose logs must hold
// none of a card's personal data.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plovrecv/store/retention.h"
#include "support/child_process.h"
#include "support/plov_caller.h"
#include "support/postgres_server.h"
#include "support/registration_duties.h"
#include "support/temp_dir.h"

namespace {

using testing_pc::DistinctPerson;

TEST(RegistrationDutiesPostgres, ExportsAPersonAndErasesThem) {
  testing_pc::PostgresServer pg;
  ASSERT_TRUE(pg.started()) << pg.error();
  testing_pc::CheckAccessExportAndErase(pg.Uri(), {});
  EXPECT_EQ(pg.Sql("SELECT count(*) FROM registrations WHERE \"lastName\" LIKE 'Thrumble%'"),
            "0\n");
  // By hand to a date, in batches smaller than what goes.
  std::string error;
  EXPECT_EQ(plovrecv::PurgeBefore(
                pg.Uri(), "2999-01-01", 64, [] { return true; }, error),
            150)
      << error;
  EXPECT_EQ(pg.Sql("SELECT count(*) FROM registrations"), "0\n");
}

TEST(RegistrationDutiesLogs, HoldNoPersonalData) {
  testing_pc::TempDir dir;
  std::string db = dir.File("r.db");
  std::string commandLog = dir.File("commands.log");
  {
    // A card from long ago, for the retention at start.
    std::string error;
    auto store = plovrecv::OpenStore(db, {}, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(testing_pc::StoreCard(*store, "OLD1", testing_pc::DistinctCard("OLDGAME"),
                                      "2001-01-01T00:00:00.000Z")
                    .stored);
    store->Stop();
  }
  testing_pc::RecvProcess recv({"--http", "127.0.0.1:0", "--retain-days", "30"}, db);
  ASSERT_TRUE(recv.started()) << recv.Log();
  EXPECT_TRUE(recv.WaitForLog("retention: 1 registration received before", 20000)) << recv.Log();
  std::string log = recv.Log();
  size_t at = log.find("page on http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << log;
  httplib::Client page("127.0.0.1", std::atoi(log.c_str() + at + 25));
  page.set_read_timeout(10, 0);

  // Sent, and sent again. (SQLite gives the highest id again once its row
  // is gone: the card from long ago had id 1, and so does this one.)
  std::string card = testing_pc::DistinctCard();
  ASSERT_TRUE(testing_pc::Register(recv.port(), card, 128, DistinctPerson::kCustomerCode));
  ASSERT_TRUE(testing_pc::Register(recv.port(), card, 128, DistinctPerson::kCustomerCode));
  // The page shows the person (so it has the data to leak), searched by name.
  auto found = page.Get("/api/registrations?q=thrumblewick");
  ASSERT_TRUE(found);
  EXPECT_NE(found->body.find(DistinctPerson::kLastName), std::string::npos) << found->body;
  for (const char* path : {"/api/registrations/1", "/api/registrations/1/raw", "/api/stats",
                           "/api/registrations?q=thrumblewick&page=x"}) {
    EXPECT_TRUE(page.Get(path)) << path;
  }
  auto metrics = page.Get("/metrics");
  ASSERT_TRUE(metrics);
  for (const char* name :
       {"\nprocess_resident_memory_bytes ", "\nprocess_open_fds ", "\nprocess_max_fds ",
        "\nprocess_start_time_seconds ", "\nprocess_cpu_seconds_total ",
        "\nplovrecv_oldest_registration_timestamp_seconds 1"}) {
    EXPECT_NE(metrics->body.find(name), std::string::npos) << name << metrics->body;
  }

  // The person's requests, by the commands, their standard error kept.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>>\"$PLOV_LOG\"",
                               testing_pc::PlovrecvPath()});
    setenv("PLOV_LOG", commandLog.c_str(), 1);
    return testing_pc::RunProgram(args);
  };
  std::string email = std::string(DistinctPerson::kEmailUser) + "@" + DistinctPerson::kEmailDomain;
  auto exported = run({"export", "--db", db, "--email", email, "--format", "json"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_NE(exported.output.find(DistinctPerson::kLastName), std::string::npos);
  EXPECT_EQ(run({"erase", "--db", db, "--email", email, "--dry-run"}).output,
            "1\n1 registration would be erased\n");
  auto erased = run({"erase", "--db", db, "--email", email});
  EXPECT_EQ(erased.status, 0);
  EXPECT_EQ(erased.output, "erased 1 registration\n");
  EXPECT_EQ(recv.Stop(), 0);

  std::string logs = recv.Log() + testing_pc::ReadFileText(commandLog);
  EXPECT_NE(logs.find("erase: 1 registration erased (id 1)"), std::string::npos) << logs;
  EXPECT_NE(logs.find("stored registration 1 from ZQ7"), std::string::npos) << logs;
  EXPECT_EQ(testing_pc::DistinctValuesIn(logs), "") << logs;
}

}  // namespace
