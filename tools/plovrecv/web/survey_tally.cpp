/*
 * Folds registration rows into counters and turns those counters into DashboardStats. Add takes
 * one row whose columns come in the order of TallyColumns(). It updates the totals, the counts per
 * day, the (protocol, block size) pairs and the survey counters. Fill reads these counters into
 * the day series, the ways and the survey charts, clearing what it fills first.
 */
#include "plovrecv/web/survey_tally.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "plovrecv/store/card_values.h"
#include "util/utc_time.h"

namespace plovrecv {

namespace {

constexpr int kDaysShown = 90;
// Charts built from free-text answers show at most 15 values plus Others.
constexpr size_t kTopValues = 15;

constexpr const char* kAgeBands[8] = {"Under 13", "13-17", "18-24",       "25-34",
                                      "35-44",    "45-54", "55 and over", "Not given"};
constexpr const char* kMemoryBands[6] = {"1-4 MB",   "5-8 MB",          "9-16 MB",
                                         "17-32 MB", "More than 32 MB", "Not given"};
constexpr const char* kNotGiven = "Not given";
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
  // kWindows to kJoystick must stay consecutive, because Add reads them as kWindows + i.
  kWindows,
  kModem,
  kCdRom,
  kJoystick,
  kState,
  kCountry,
  kGameTypes,
  kPlatforms,
};

// At most six digits, so the value fits in an int. Empty text, signs or spaces give false and
// leave value untouched.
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
  // stable_sort keeps the map's alphabetical order among equal counts, so ties always come out the
  // same way. Example: 20 values give the top 15 and one Others bar holding the other five.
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

}  // namespace

std::string TrimmedValue(std::string_view value) {
  // Leading spaces are skipped here. An empty value, or one made only of spaces, gives an empty
  // string, which Count turns into Not given.
  size_t begin = value.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(TrimPadding(value.substr(begin)));
}

std::string UtcToday() {
  return util::UtcDate(std::chrono::system_clock::now());
}

std::string DaysBefore(const std::string& day, int n) {
  int y = 0, m = 0, d = 0;
  // Anything that is not a ten-character YYYY-MM-DD value is returned as given.
  if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return day;
  // Counting back on sys_days crosses months and years, so the first of a month minus one day is
  // the last day of the month before.
  const std::chrono::sys_days date = std::chrono::year{y} / m / d;
  return util::UtcDate(date - std::chrono::days(n));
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
  // The first ten characters of receivedAt are its date, the key that Fill looks up for today and
  // for the day series.
  ++days_[row.Text(kReceivedAt).substr(0, 10)];
  ++ways_[{static_cast<int>(row.Integer(kProtocol)), static_cast<int>(row.Integer(kBlockSize))}];

  std::string marks = row.Text(kGameTypes);
  // Each position in the mark string is one box of the form, and any mark other than a space
  // counts it. Marks past the size of the array are ignored.
  for (size_t i = 0; i < gameTypes_.size() && i < marks.size(); ++i) {
    if (marks[i] != ' ') ++gameTypes_[i];
  }
  marks = row.Text(kPlatforms);
  for (size_t i = 0; i < platforms_.size() && i < marks.size(); ++i) {
    if (marks[i] != ' ') ++platforms_[i];
  }

  int age = 0;
  if (!ParseSmallNumber(TrimmedValue(row.Text(kAge)), age)) {
    ++ageBands_[7];
  } else {
    // Example: age 30 passes 12, 17 and 24 but not 34, so it lands in band 3, 25-34. Age 60 passes
    // all six bounds and lands in band 6, 55 and over. Age 0 counts as under 13.
    static constexpr int kUpper[6] = {12, 17, 24, 34, 44, 54};
    size_t band = 0;
    while (band < 6 && age > kUpper[band]) ++band;
    ++ageBands_[band];
  }

  std::string sex = TrimmedValue(row.Text(kSex));
  // Only the exact words Male and Female count; anything else, a different case included, is Not
  // given.
  ++sex_[sex == "Male" ? 0 : sex == "Female" ? 1 : 2];

  int memory = 0;
  // A memory of 0 counts as not given. Example: 12 MB passes 4 and 8 and lands in band 2, 9-16 MB;
  // 64 passes all four bounds and lands in band 4.
  if (!ParseSmallNumber(TrimmedValue(row.Text(kMemory)), memory) || memory == 0) {
    ++memory_[5];
  } else {
    static constexpr int kUpper[4] = {4, 8, 16, 32};
    size_t band = 0;
    while (band < 4 && memory > kUpper[band]) ++band;
    ++memory_[band];
  }

  for (int i = 0; i < 4; ++i) {
    // An answer other than exactly Yes or No is counted as Not given.
    std::string answer = TrimmedValue(row.Text(kWindows + i));
    ++equipment_[static_cast<size_t>(i)][answer == "Yes" ? 0 : answer == "No" ? 1 : 2];
  }

  Count(online_, TrimmedValue(row.Text(kOnline)));
  Count(cpu_, TrimmedValue(row.Text(kCpu)));
  Count(video_, TrimmedValue(row.Text(kVideo)));
  Count(sound_, TrimmedValue(row.Text(kSound)));
  // A US card counts by state, any other by its country.
  std::string country = TrimmedValue(row.Text(kCountry));
  std::string state = TrimmedValue(row.Text(kState));
  // An empty country is taken as the US. Example: an empty country with state Texas counts Texas,
  // and Canada counts Canada whatever the state. With both empty the row counts as Not given.
  bool us = country.empty() || country == "USA" || country == "US" || country == "United States";
  Count(region_, us && !state.empty() ? state : country);
}

void SurveyTally::Fill(const std::string& today, DashboardStats& stats) const {
  stats.total = total_;
  auto todayCount = days_.find(today);
  stats.today = todayCount == days_.end() ? 0 : todayCount->second;
  stats.days.clear();
  // The series runs oldest first: n goes from 89 down to 0, so there are 90 days ending with
  // today, and days without cards count 0.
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
  // The equipment chart is turned around: its labels are the four items and each answer is a
  // series, so every series holds four counts in equipment_ order.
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

}  // namespace plovrecv
