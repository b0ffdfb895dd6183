/*
 * Builds the dashboard's SQL and runs it on a connection acquired from the read pool for each
 * call. Stats catches the kept survey tally up with rows whose id exceeds the last one it saw,
 * then fills the stats and sums the resends. Registrations runs the two-stage query from
 * RegistrationsFilter and RegistrationsSql. Card, RawFile and LatestId each read a single row.
 * Where a database lacks resendCount or lastResentAt, a constant takes that column's place, so row
 * positions stay fixed.
 */
#include "plovrecv/web/dashboard_queries.h"

#include <algorithm>

#include "plovrecv/store/card_values.h"
#include "plovrecv/store/registration_store.h"

namespace plovrecv {

namespace {

// Clamping the page to this bound keeps the offset, (page − 1) × 50, at most 4,999,950.
constexpr int kMaxPage = 100000;

// These are indexes into kCardFieldNames of the two mark-string fields, whose characters are read
// by position.
constexpr int kGameTypesField = 25;
constexpr int kPlatformsField = 27;

}  // namespace

std::string RegistrationsFilter(Engine engine, const RegistrationQuery& query,
                                std::vector<SqlParam>& params) {
  // 1 = 1 lets every later condition start with AND.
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
  // Both bounds are lowered. For the text "Smi", the key "smith" passes: LOWER("Smi") = "smi" <=
  // "smith" < "smi" followed by the highest code point.
  params.push_back(SqlParam::Text(query.text + "\xF4\x8F\xBF\xBF"));
  std::string high = "LOWER($" + std::to_string(params.size()) + ")";
  std::vector<SearchKey> keys;
  // A text with an @ searches only the e-mail key, and a text with a space only the name key. Any
  // other text tries all six keys.
  if (query.text.find('@') != std::string::npos) {
    keys = {SearchKey::kEmail};
  } else if (query.text.find(' ') != std::string::npos) {
    keys = {SearchKey::kName};
  } else {
    keys = {SearchKey::kName,        SearchKey::kLastName, SearchKey::kEmail,
            SearchKey::kEmailDomain, SearchKey::kZip,      SearchKey::kCustomerCode};
  }
  where += " AND (";
  // Each key gets its own range test, joined by OR, and all of them share the same two
  // placeholders.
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
  // The inner query asks for one row beyond the page, which is how Registrations learns that a
  // later page exists. "id" + 0 has the same value as "id", but as an expression it cannot be read
  // in order from an index on id.
  std::string ids = "SELECT \"id\" FROM registrations" +
                    RegistrationsFilter(engine, query, params) + " ORDER BY " + order +
                    " DESC LIMIT " + std::to_string(kRegistrationsPerPage + 1) + " OFFSET " +
                    std::to_string(skipped);
  // The outer query reads whole rows only for the ids the inner one picked, and it orders them
  // again because IN keeps no order. Without resendCount, a constant 0 fills column 11.
  return "SELECT \"id\", \"receivedAt\", \"customerCode\", \"firstName\", \"lastName\", "
         "\"city\", \"state\", \"zip\", \"country\", \"emailUser\", \"emailDomain\", " +
         std::string(resends ? "\"resendCount\"" : "0") + " FROM registrations WHERE \"id\" IN (" +
         ids + ") ORDER BY \"id\" DESC";
}

DashboardQueries::DashboardQueries(std::string target)
    : engine_(IsPostgresUri(target) ? Engine::kPostgres : Engine::kSqlite),
      pool_(std::move(target)) {}

bool DashboardQueries::Stats(const std::string& today, DashboardStats& stats, std::string& error) {
  auto connection = pool_.Acquire(error);
  if (!connection) return false;
  {
    // The lock covers both the catch-up query and Fill, so two callers can never add the same rows
    // twice, and Fill never reads a tally that is half updated.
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
  // A database without the resendCount column reports 0 resends.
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
  // Out-of-range pages are clamped: 0 or −3 becomes 1, and anything above kMaxPage becomes
  // kMaxPage.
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
            // The 51st row is the extra one RegistrationsSql asked for. It sets more and is not
            // shown.
            if (page.rows.size() == kRegistrationsPerPage) {
              page.more = true;
              return false;
            }
            RegistrationRow r;
            r.id = row.Integer(0);
            r.receivedAt = row.Text(1);
            r.customerCode = row.Text(2);
            r.firstName = TrimmedValue(row.Text(3));
            r.lastName = TrimmedValue(row.Text(4));
            r.city = TrimmedValue(row.Text(5));
            r.state = TrimmedValue(row.Text(6));
            r.zip = TrimmedValue(row.Text(7));
            r.country = TrimmedValue(row.Text(8));
            std::string user = TrimmedValue(row.Text(9));
            std::string domain = TrimmedValue(row.Text(10));
            // The address is stored split at the @. It is rejoined unless both halves are empty.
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
  // card stays nullopt when no row has the id. The caller can tell that case from a failed query,
  // which returns false.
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
            // A NULL lastResentAt, including the constant NULL used when the column is absent,
            // leaves the optional empty.
            if (auto at = row.Value(8)) c.lastResentAt = std::string(*at);
            for (int i = 0; i < kCardFieldCount; ++i) {
              auto value = row.Value(9 + i);
              if (!value) continue;
              // A mark string keeps its blanks: their positions are its meaning.
              bool marks = i == kGameTypesField || i == kPlatformsField;
              c.fields[static_cast<size_t>(i)] =
                  marks ? std::string(*value) : std::string(TrimPadding(*value));
              // Each non-blank position p marks box p. Game types use only the first 15 positions
              // and platforms only the first 20, so "X X" marks boxes 0 and 2.
              for (size_t p = 0; marks && p < value->size(); ++p) {
                if ((*value)[p] == ' ') continue;
                if (i == kGameTypesField && p < 15) c.gameTypes.push_back(kGameTypeNames[p]);
                if (i == kPlatformsField && p < 20) c.platforms.push_back(kPlatformNames[p]);
              }
            }
            // Field 9 holds the phone number and field 15 the purchase date. When PhoneDisplay
            // gives nothing, the number is shown as stored.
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
            // COALESCE turns the NULL that MAX gives on an empty table into 0.
            id = row.Integer(0);
            return false;
          },
          error);
}

}  // namespace plovrecv
