#pragma once
// The page's questions to the database, in SQL that SQLite and PostgreSQL
// both take, over read-only connections. The survey's counts (survey_tally.h)
// are kept and brought up to date with the rows added since the last
// question, so that a page polled often costs one small query, not a scan of
// every card.

#include <mutex>
#include <optional>
#include <string>

#include "plovrecv/store/read_pool.h"
#include "plovrecv/store/schema.h"
#include "plovrecv/web/dashboard_data.h"
#include "plovrecv/web/survey_tally.h"

namespace plovrecv {

class DashboardQueries {
 public:
  explicit DashboardQueries(std::string target);

  // today is the current UTC date, YYYY-MM-DD.
  bool Stats(const std::string& today, DashboardStats& stats, std::string& error);
  bool Registrations(const RegistrationQuery& query, RegistrationPage& page, std::string& error);
  bool Card(int64_t id, std::optional<CardDetail>& card, std::string& error);
  bool RawFile(int64_t id, std::optional<std::string>& file, std::string& error);
  // The id of the newest registration, 0 when there is none.
  bool LatestId(int64_t& id, std::string& error);

 private:
  Engine engine_;
  ReadPool pool_;
  std::mutex tallyMutex_;
  SurveyTally tally_;
};

// The WHERE clause of the list's query, its parameters added to params: the
// rows received since query.since and, when query.text is set, those with a
// search key that starts with it (case aside).
std::string RegistrationsFilter(Engine engine, const RegistrationQuery& query,
                                std::vector<SqlParam>& params);

// The list's whole query for one page (1-based) of at most
// kRegistrationsPerPage rows and one more that tells whether a next page
// follows.
std::string RegistrationsSql(Engine engine, const RegistrationQuery& query, int page, bool resends,
                             std::vector<SqlParam>& params);

}  // namespace plovrecv
