#include "plovrecv/web/dashboard_queries.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "plovrecv/store/card_values.h"
#include "plovrecv/store/registration_store.h"
#include "util/utc_time.h"

namespace plovrecv {

namespace {

constexpr int kDaysShown = 90;
constexpr size_t kTopValues = 15;
constexpr int kMaxPage = 100000;

constexpr const char* kGameTypeNames[15] = {
    "Action",  "Strategy",   "Adventure", "Role-Playing", "Shooter",
    "Sports",  "Simulation", "Fighting",  "Fantasy",      "Other",
    "Mark 11", "Mark 12",    "Mark 13",   "Mark 14",      "Mark 15",
};
constexpr const char* kPlatformNames[20] = {
    "3DO",     "32-X",      "Amiga",  "CD-32", "CD-i",      "CDTV",    "Game Gear",
    "Gameboy", "Genesis",   "Jaguar", "Lynx",  "Macintosh", "NES",     "Saturn",
    "Sega CD", "Sony PS-X", "SNES",   "Other", "Mark 19",   "Mark 20",
};
constexpr const char* kAgeBands[8] = {"Under 13", "13-17", "18-24",       "25-34",
                                      "35-44",    "45-54", "55 and over", "Not given"};
constexpr const char* kMemoryBands[6] = {"1-4 MB",   "5-8 MB",          "9-16 MB",
                                         "17-32 MB", "More than 32 MB", "Not given"};
constexpr const char* kNotGiven = "Not given";
constexpr int kGameTypesField = 25;
constexpr int kPlatformsField = 27;

// The columns the tally reads, in the order Add() takes them.
enum TallyColumn {
  kId,
  kReceivedAt,
  kProtocol,
  kBlockSize,
  kAge,
  kSex,
  kOnline,
  kCpu,
  kMemory,
  kVideo,
  kSound,
  kWindows,
  kModem,
  kCdRom,
  kJoystick,
  kState,
  kCountry,
  kGameTypes,
  kPlatforms,
};

bool ParseSmallNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

void Count(std::map<std::string, int64_t>& counts, std::string value) {
  if (value.empty()) value = kNotGiven;
  ++counts[value];
}

// The most frequent values, the rest summed as "Others".
void TopValues(const std::map<std::string, int64_t>& counts, SurveyChart& chart) {
  std::vector<std::pair<std::string, int64_t>> sorted(counts.begin(), counts.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  ChartSeries series{"Registrations", {}};
  int64_t others = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i < kTopValues) {
      chart.labels.push_back(sorted[i].first);
      series.counts.push_back(sorted[i].second);
    } else {
      others += sorted[i].second;
    }
  }
  if (others > 0) {
    chart.labels.push_back("Others");
    series.counts.push_back(others);
  }
  chart.series.push_back(std::move(series));
}

template <size_t N>
SurveyChart FixedChart(const char* key, const char* title, const char* const (&labels)[N],
                       const std::array<int64_t, N>& counts, size_t named = N) {
  SurveyChart chart{key, title, {}, {}};
  ChartSeries series{"Registrations", {}};
  for (size_t i = 0; i < N; ++i) {
    // Marks that no box of the form sets are shown only when a card set them.
    if (i >= named && counts[i] == 0) continue;
    chart.labels.push_back(labels[i]);
    series.counts.push_back(counts[i]);
  }
  chart.series.push_back(std::move(series));
  return chart;
}

// A value without the blanks around it.
std::string Trimmed(std::string_view value) {
  size_t begin = value.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(TrimPadding(value.substr(begin)));
}

}  // namespace

std::string UtcToday() {
  return util::UtcDate(std::chrono::system_clock::now());
}

std::string DaysBefore(const std::string& day, int n) {
  int y = 0, m = 0, d = 0;
  if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return day;
  const std::chrono::sys_days date = std::chrono::year{y} / m / d;
  return util::UtcDate(date - std::chrono::days(n));
}

std::string RegistrationsFilter(Engine engine, const RegistrationQuery& query,
                                std::vector<SqlParam>& params) {
  std::string where = " WHERE 1 = 1";
  if (!query.since.empty()) {
    params.push_back(SqlParam::Text(query.since));
    where += " AND \"receivedAt\" >= $" + std::to_string(params.size());
  }
  if (query.text.empty()) return where;
  // Every value that starts with the text lies between the text and the
  // text followed by the highest code point, in byte order.
  params.push_back(SqlParam::Text(query.text));
  std::string low = "LOWER($" + std::to_string(params.size()) + ")";
  params.push_back(SqlParam::Text(query.text + "\xF4\x8F\xBF\xBF"));
  std::string high = "LOWER($" + std::to_string(params.size()) + ")";
  std::vector<SearchKey> keys;
  if (query.text.find('@') != std::string::npos) {
    keys = {SearchKey::kEmail};
  } else if (query.text.find(' ') != std::string::npos) {
    keys = {SearchKey::kName};
  } else {
    keys = {SearchKey::kName,        SearchKey::kLastName, SearchKey::kEmail,
            SearchKey::kEmailDomain, SearchKey::kZip,      SearchKey::kCustomerCode};
  }
  where += " AND (";
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string key = SearchKeySql(engine, keys[i]);
    if (i > 0) where += " OR ";
    where += "(" + key + " >= " + low + " AND " + key + " < " + high + ")";
  }
  return where + ")";
}

std::string RegistrationsSql(Engine engine, const RegistrationQuery& query, int page, bool resends,
                             std::vector<SqlParam>& params) {
  // The page's ids first, found and counted over the ids and the indexes
  // alone; then only those rows are read whole. The limit and offset are
  // written out, not bound: SQLite plans a bound limit as a scan of every
  // row in id order rather than a search of the indexes.
  int64_t skipped = int64_t{page - 1} * kRegistrationsPerPage;
  // A search sorts its matches rather than walk the ids from the newest and
  // test each row: PostgreSQL would otherwise take the walk, and a text whose
  // cards are all old costs a pass over nearly every row.
  std::string order = query.text.empty() ? "\"id\"" : "\"id\" + 0";
  std::string ids = "SELECT \"id\" FROM registrations" +
                    RegistrationsFilter(engine, query, params) + " ORDER BY " + order +
                    " DESC LIMIT " + std::to_string(kRegistrationsPerPage + 1) + " OFFSET " +
                    std::to_string(skipped);
  return "SELECT \"id\", \"receivedAt\", \"customerCode\", \"firstName\", \"lastName\", "
         "\"city\", \"state\", \"zip\", \"country\", \"emailUser\", \"emailDomain\", " +
         std::string(resends ? "\"resendCount\"" : "0") + " FROM registrations WHERE \"id\" IN (" +
         ids + ") ORDER BY \"id\" DESC";
}

SurveyTally::SurveyTally() = default;

const char* SurveyTally::TallyColumns() {
  return "\"id\", \"receivedAt\", \"protocolType\", \"blockSize\", \"age\", \"sex\", "
         "\"onlineService\", \"cpu\", \"memoryMb\", \"videoCard\", \"soundCard\", \"windows\", "
         "\"modem\", \"cdRom\", \"joystick\", \"state\", \"country\", \"gameTypes\", \"platforms\"";
}

void SurveyTally::Add(const QueryRow& row) {
  lastId_ = std::max(lastId_, row.Integer(kId));
  ++total_;
  ++days_[row.Text(kReceivedAt).substr(0, 10)];
  ++ways_[{static_cast<int>(row.Integer(kProtocol)), static_cast<int>(row.Integer(kBlockSize))}];

  std::string marks = row.Text(kGameTypes);
  for (size_t i = 0; i < gameTypes_.size() && i < marks.size(); ++i) {
    if (marks[i] != ' ') ++gameTypes_[i];
  }
  marks = row.Text(kPlatforms);
  for (size_t i = 0; i < platforms_.size() && i < marks.size(); ++i) {
    if (marks[i] != ' ') ++platforms_[i];
  }

  int age = 0;
  if (!ParseSmallNumber(Trimmed(row.Text(kAge)), age)) {
    ++ageBands_[7];
  } else {
    static constexpr int kUpper[6] = {12, 17, 24, 34, 44, 54};
    size_t band = 0;
    while (band < 6 && age > kUpper[band]) ++band;
    ++ageBands_[band];
  }

  std::string sex = Trimmed(row.Text(kSex));
  ++sex_[sex == "Male" ? 0 : sex == "Female" ? 1 : 2];

  int memory = 0;
  if (!ParseSmallNumber(Trimmed(row.Text(kMemory)), memory) || memory == 0) {
    ++memory_[5];
  } else {
    static constexpr int kUpper[4] = {4, 8, 16, 32};
    size_t band = 0;
    while (band < 4 && memory > kUpper[band]) ++band;
    ++memory_[band];
  }

  for (int i = 0; i < 4; ++i) {
    std::string answer = Trimmed(row.Text(kWindows + i));
    ++equipment_[static_cast<size_t>(i)][answer == "Yes" ? 0 : answer == "No" ? 1 : 2];
  }

  Count(online_, Trimmed(row.Text(kOnline)));
  Count(cpu_, Trimmed(row.Text(kCpu)));
  Count(video_, Trimmed(row.Text(kVideo)));
  Count(sound_, Trimmed(row.Text(kSound)));
  // A US card counts by state, any other by its country.
  std::string country = Trimmed(row.Text(kCountry));
  std::string state = Trimmed(row.Text(kState));
  bool us = country.empty() || country == "USA" || country == "US" || country == "United States";
  Count(region_, us && !state.empty() ? state : country);
}

void SurveyTally::Fill(const std::string& today, DashboardStats& stats) const {
  stats.total = total_;
  auto todayCount = days_.find(today);
  stats.today = todayCount == days_.end() ? 0 : todayCount->second;
  stats.days.clear();
  for (int n = kDaysShown - 1; n >= 0; --n) {
    DayCount day{DaysBefore(today, n), 0};
    auto found = days_.find(day.day);
    if (found != days_.end()) day.count = found->second;
    stats.days.push_back(day);
  }
  stats.ways.clear();
  for (const auto& [way, count] : ways_) stats.ways.push_back({way.first, way.second, count});

  auto& survey = stats.survey;
  survey.clear();
  survey.push_back(
      FixedChart("gameTypes", "Favourite types of games", kGameTypeNames, gameTypes_, 10));
  survey.push_back(FixedChart("platforms", "Platforms owned", kPlatformNames, platforms_, 18));
  SurveyChart chart{"onlineService", "Online service", {}, {}};
  TopValues(online_, chart);
  survey.push_back(std::move(chart));
  survey.push_back(FixedChart("age", "Age", kAgeBands, ageBands_));
  static constexpr const char* kSexLabels[3] = {"Male", "Female", "Not given"};
  survey.push_back(FixedChart("sex", "Sex", kSexLabels, sex_));
  chart = SurveyChart{"cpu", "CPU", {}, {}};
  TopValues(cpu_, chart);
  survey.push_back(std::move(chart));
  survey.push_back(FixedChart("memory", "Memory (RAM)", kMemoryBands, memory_));
  chart = SurveyChart{"videoCard", "Video card", {}, {}};
  TopValues(video_, chart);
  survey.push_back(std::move(chart));
  chart = SurveyChart{"soundCard", "Sound card", {}, {}};
  TopValues(sound_, chart);
  survey.push_back(std::move(chart));
  chart = SurveyChart{"equipment",
                      "Windows, modem, CD-ROM drive, joystick",
                      {"Windows", "Modem", "CD-ROM drive", "Joystick"},
                      {}};
  static constexpr const char* kAnswers[3] = {"Yes", "No", "Not given"};
  for (size_t a = 0; a < 3; ++a) {
    ChartSeries series{kAnswers[a], {}};
    for (const auto& counts : equipment_) series.counts.push_back(counts[a]);
    chart.series.push_back(std::move(series));
  }
  survey.push_back(std::move(chart));
  chart = SurveyChart{"region", "States and countries", {}, {}};
  TopValues(region_, chart);
  survey.push_back(std::move(chart));
}

DashboardQueries::DashboardQueries(std::string target)
    : engine_(IsPostgresUri(target) ? Engine::kPostgres : Engine::kSqlite),
      pool_(std::move(target)) {}

bool DashboardQueries::Stats(const std::string& today, DashboardStats& stats, std::string& error) {
  auto connection = pool_.Acquire(error);
  if (!connection) return false;
  {
    std::lock_guard<std::mutex> lock(tallyMutex_);
    std::string sql = std::string("SELECT ") + SurveyTally::TallyColumns() +
                      " FROM registrations WHERE \"id\" > $1 ORDER BY \"id\"";
    if (!(*connection)
             ->Query(
                 sql, {SqlParam::Integer(tally_.lastId())},
                 [&](const QueryRow& row) {
                   tally_.Add(row);
                   return true;
                 },
                 error)) {
      return false;
    }
    tally_.Fill(today, stats);
  }
  stats.resends = 0;
  if ((*connection)->HasColumn("resendCount")) {
    return (*connection)
        ->Query(
            "SELECT COALESCE(SUM(\"resendCount\"), 0) FROM registrations WHERE \"resendCount\" > 0",
            {},
            [&](const QueryRow& row) {
              stats.resends = row.Integer(0);
              return false;
            },
            error);
  }
  return true;
}

bool DashboardQueries::Registrations(const RegistrationQuery& query, RegistrationPage& page,
                                     std::string& error) {
  auto connection = pool_.Acquire(error);
  if (!connection) return false;
  page.page = std::clamp(query.page, 1, kMaxPage);
  page.rows.clear();
  page.more = false;
  bool resends = (*connection)->HasColumn("resendCount");

  std::vector<SqlParam> params;
  std::string sql = RegistrationsSql(engine_, query, page.page, resends, params);
  return (*connection)
      ->Query(
          sql, params,
          [&](const QueryRow& row) {
            if (page.rows.size() == kRegistrationsPerPage) {
              page.more = true;
              return false;
            }
            RegistrationRow r;
            r.id = row.Integer(0);
            r.receivedAt = row.Text(1);
            r.customerCode = row.Text(2);
            r.firstName = Trimmed(row.Text(3));
            r.lastName = Trimmed(row.Text(4));
            r.city = Trimmed(row.Text(5));
            r.state = Trimmed(row.Text(6));
            r.zip = Trimmed(row.Text(7));
            r.country = Trimmed(row.Text(8));
            std::string user = Trimmed(row.Text(9));
            std::string domain = Trimmed(row.Text(10));
            r.email = user.empty() && domain.empty() ? "" : user + "@" + domain;
            r.resendCount = row.Integer(11);
            page.rows.push_back(std::move(r));
            return true;
          },
          error);
}

bool DashboardQueries::Card(int64_t id, std::optional<CardDetail>& card, std::string& error) {
  auto connection = pool_.Acquire(error);
  if (!connection) return false;
  bool resends = (*connection)->HasColumn("resendCount");
  bool resentAt = (*connection)->HasColumn("lastResentAt");
  std::string sql =
      "SELECT \"id\", \"receivedAt\", \"customerCode\", \"version\", \"protocolType\", "
      "\"blockSize\", "
      "\"wellFormed\", ";
  sql += resends ? "\"resendCount\", " : "0, ";
  sql += resentAt ? "\"lastResentAt\"" : "NULL";
  for (const char* name : kCardFieldNames) sql += std::string(", \"") + name + "\"";
  sql += " FROM registrations WHERE \"id\" = $1";
  card.reset();
  return (*connection)
      ->Query(
          sql, {SqlParam::Integer(id)},
          [&](const QueryRow& row) {
            CardDetail c;
            c.id = row.Integer(0);
            c.receivedAt = row.Text(1);
            c.customerCode = row.Text(2);
            c.version = row.Text(3);
            c.protocolType = static_cast<int>(row.Integer(4));
            c.blockSize = static_cast<int>(row.Integer(5));
            c.wellFormed = row.Integer(6) != 0;
            c.resendCount = row.Integer(7);
            if (auto at = row.Value(8)) c.lastResentAt = std::string(*at);
            for (int i = 0; i < kCardFieldCount; ++i) {
              auto value = row.Value(9 + i);
              if (!value) continue;
              // A mark string keeps its blanks: their positions are its meaning.
              bool marks = i == kGameTypesField || i == kPlatformsField;
              c.fields[static_cast<size_t>(i)] =
                  marks ? std::string(*value) : std::string(TrimPadding(*value));
              for (size_t p = 0; marks && p < value->size(); ++p) {
                if ((*value)[p] == ' ') continue;
                if (i == kGameTypesField && p < 15) c.gameTypes.push_back(kGameTypeNames[p]);
                if (i == kPlatformsField && p < 20) c.platforms.push_back(kPlatformNames[p]);
              }
            }
            std::string phone = c.fields[9].value_or("");
            c.phoneDisplay = PhoneDisplay(phone).value_or(phone);
            c.purchaseDateIso = PurchaseDateIso(c.fields[15].value_or("")).value_or("");
            card = std::move(c);
            return false;
          },
          error);
}

bool DashboardQueries::RawFile(int64_t id, std::optional<std::string>& file, std::string& error) {
  auto connection = pool_.Acquire(error);
  if (!connection) return false;
  file.reset();
  return (*connection)
      ->Query(
          "SELECT \"rawFile\" FROM registrations WHERE \"id\" = $1", {SqlParam::Integer(id)},
          [&](const QueryRow& row) {
            file = row.Text(0);
            return false;
          },
          error);
}

bool DashboardQueries::LatestId(int64_t& id, std::string& error) {
  auto connection = pool_.Acquire(error);
  if (!connection) return false;
  id = 0;
  return (*connection)
      ->Query(
          "SELECT COALESCE(MAX(\"id\"), 0) FROM registrations", {},
          [&](const QueryRow& row) {
            id = row.Integer(0);
            return false;
          },
          error);
}

}  // namespace plovrecv
