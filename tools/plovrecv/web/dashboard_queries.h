#pragma once
// The page's questions to the database, in SQL that SQLite and PostgreSQL
// both take, over read-only connections. The survey's counts are kept and
// brought up to date with the rows added since the last question, so that a
// page polled often costs one small query, not a scan of every card.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "plovrecv/store/read_pool.h"
#include "plovrecv/store/schema.h"
#include "plovrecv/web/dashboard_data.h"

namespace plovrecv {

// The survey's tallies over the rows seen so far.
class SurveyTally {
 public:
  SurveyTally();
  // Adds one row of the columns that TallyColumns() names, in that order.
  void Add(const QueryRow& row);
  int64_t lastId() const { return lastId_; }
  int64_t total() const { return total_; }
  void Fill(const std::string& today, DashboardStats& stats) const;

  static const char* TallyColumns();

 private:
  int64_t lastId_ = 0;
  int64_t total_ = 0;
  std::map<std::string, int64_t> days_;
  std::map<std::pair<int, int>, int64_t> ways_;
  std::array<int64_t, 15> gameTypes_{};
  std::array<int64_t, 20> platforms_{};
  std::map<std::string, int64_t> online_, cpu_, video_, sound_, region_;
  std::array<int64_t, 8> ageBands_{};
  std::array<int64_t, 3> sex_{};
  std::array<int64_t, 6> memory_{};
  std::array<std::array<int64_t, 3>, 4> equipment_{};  // windows, modem, CD-ROM, joystick
};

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

// The UTC date of now, YYYY-MM-DD, and the date n days before a date.
std::string UtcToday();
std::string DaysBefore(const std::string& day, int n);

}  // namespace plovrecv
