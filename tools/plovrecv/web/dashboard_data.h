#pragma once
// What the publisher's page shows, as plain data: the overview, the survey's
// charts, a page of the registrations list and one card in full.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plovrecv/store/card_fields.h"

namespace plovrecv {

struct ChartSeries {
  std::string name;
  std::vector<int64_t> counts;  // one per label
};

struct SurveyChart {
  std::string key;
  std::string title;
  std::vector<std::string> labels;
  std::vector<ChartSeries> series;
};

struct DayCount {
  std::string day;  // YYYY-MM-DD, UTC
  int64_t count = 0;
};

struct WayCount {
  int protocolType = 0;
  int blockSize = 0;
  int64_t count = 0;
};

struct DashboardStats {
  int64_t total = 0;
  int64_t today = 0;
  int64_t resends = 0;
  std::vector<DayCount> days;  // the last 90 days, oldest first, today last
  std::vector<WayCount> ways;  // by protocol, then block size
  std::vector<SurveyChart> survey;
};

struct RegistrationQuery {
  std::string since;  // receivedAt from this ISO time on; "" for all
  std::string text;   // the start of a name, e-mail, ZIP or customer code
  int page = 1;       // 1-based
};

inline constexpr int kRegistrationsPerPage = 50;

struct RegistrationRow {
  int64_t id = 0;
  std::string receivedAt;
  std::string customerCode;
  std::string firstName, lastName, city, state, zip, country, email;
  int64_t resendCount = 0;
};

struct RegistrationPage {
  int page = 1;
  bool more = false;  // a later page exists
  std::vector<RegistrationRow> rows;
};

struct CardDetail {
  int64_t id = 0;
  std::string receivedAt;
  std::string customerCode;
  std::string version;
  int protocolType = 0;
  int blockSize = 0;
  bool wellFormed = false;
  int64_t resendCount = 0;
  std::optional<std::string> lastResentAt;
  // Trimmed of the card's padding; nullopt where the file had no such field.
  std::array<std::optional<std::string>, kCardFieldCount> fields;
  std::string phoneDisplay;     // "(217) 555-0123", or the digits as sent
  std::string purchaseDateIso;  // "2026-12-12", or "" when not a date
  // The names of the marked boxes of the two mark strings.
  std::vector<std::string> gameTypes, platforms;
};

}  // namespace plovrecv
