// The list's search and deep pages on SQLite: each kind of search reads the
// search indexes, not every row, and a deep page steps over ids alone.

#include "plovrecv/web/dashboard_queries.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "plovrecv/store/schema.h"
#include "support/temp_dir.h"

namespace {

// The query plan's lines of a statement with its parameters left unbound.
std::string Plan(sqlite3* db, const std::string& sql) {
  std::string plan;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &statement, nullptr) !=
      SQLITE_OK) {
    return std::string("error: ") + sqlite3_errmsg(db);
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
    plan += "\n";
  }
  sqlite3_finalize(statement);
  return plan;
}

TEST(DashboardQueries, EverySearchReadsTheSearchIndexes) {
  testing_pc::TempDir dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("plan.db").c_str(), &db), SQLITE_OK);
  for (const std::string& step : plovrecv::SchemaSteps(plovrecv::Engine::kSqlite, 0)) {
    ASSERT_EQ(sqlite3_exec(db, step.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << step;
  }
  for (const char* text : {"smi", "card1 smith", "user7@example", "62703"}) {
    std::vector<plovrecv::SqlParam> params;
    std::string sql = plovrecv::RegistrationsSql(
        plovrecv::Engine::kSqlite, {.since = "", .text = text, .page = 1}, 1, true, params);
    std::string plan = Plan(db, sql);
    EXPECT_NE(plan.find("registrations_search_"), std::string::npos) << text << "\n" << plan;
    EXPECT_EQ(plan.find("SCAN registrations\n"), std::string::npos) << text << "\n" << plan;
  }
  // A deep page counts its way over the ids' own index, not the cards.
  std::vector<plovrecv::SqlParam> params;
  std::string plan =
      Plan(db, plovrecv::RegistrationsSql(plovrecv::Engine::kSqlite, {}, 1000, true, params));
  EXPECT_NE(plan.find("COVERING INDEX registrations_ids"), std::string::npos) << plan;
  sqlite3_close(db);
}

}  // namespace
