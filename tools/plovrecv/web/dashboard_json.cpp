/*
 * Builds each dashboard document as an ordered_json object, so keys come out in the order they are
 * written. Every text goes through JsonText, and absent optional values become JSON null. Each
 * public function ends in PageJson, which dumps the document compactly and then escapes the three
 * markup characters.
 */
#include "plovrecv/web/dashboard_json.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "plovrecv/export/json_text.h"

namespace plovrecv {

namespace {

using Json = nlohmann::ordered_json;

// A card's text as a JSON string's value.
Json Text(std::string_view text) {
  return JsonText(text);
}

// nullopt becomes null, so the page can tell a missing field from an empty one.
Json OptionalText(const std::optional<std::string>& text) {
  return text ? Text(*text) : Json(nullptr);
}

Json TextArray(const std::vector<std::string>& texts) {
  Json array = Json::array();
  for (const auto& text : texts) array.push_back(Text(text));
  return array;
}

// The compact document, also safe inside HTML: "<", ">" and "&" as \u
// escapes. They can stand only inside strings, since no key holds them.
std::string PageJson(const Json& document) {
  std::string out;
  for (char c : DumpJson(document)) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string StatsJson(const DashboardStats& stats) {
  Json days = Json::array();
  for (const DayCount& day : stats.days) {
    Json one = Json::object();
    one["day"] = Text(day.day);
    one["count"] = day.count;
    days.push_back(std::move(one));
  }
  Json ways = Json::array();
  for (const WayCount& way : stats.ways) {
    Json one = Json::object();
    one["protocolType"] = way.protocolType;
    one["blockSize"] = way.blockSize;
    one["count"] = way.count;
    ways.push_back(std::move(one));
  }
  Json survey = Json::array();
  for (const SurveyChart& chart : stats.survey) {
    Json series = Json::array();
    for (const ChartSeries& s : chart.series) {
      Json one = Json::object();
      one["name"] = Text(s.name);
      // The library turns the vector of counts into an array of numbers, one per label.
      one["counts"] = s.counts;
      series.push_back(std::move(one));
    }
    Json one = Json::object();
    one["key"] = Text(chart.key);
    one["title"] = Text(chart.title);
    one["labels"] = TextArray(chart.labels);
    one["series"] = std::move(series);
    survey.push_back(std::move(one));
  }
  Json document = Json::object();
  document["total"] = stats.total;
  document["today"] = stats.today;
  document["resends"] = stats.resends;
  document["days"] = std::move(days);
  document["ways"] = std::move(ways);
  document["survey"] = std::move(survey);
  return PageJson(document);
}

std::string RegistrationPageJson(const RegistrationPage& page) {
  Json rows = Json::array();
  for (const RegistrationRow& r : page.rows) {
    Json one = Json::object();
    one["id"] = r.id;
    one["receivedAt"] = Text(r.receivedAt);
    one["customerCode"] = Text(r.customerCode);
    one["firstName"] = Text(r.firstName);
    one["lastName"] = Text(r.lastName);
    one["city"] = Text(r.city);
    one["state"] = Text(r.state);
    one["zip"] = Text(r.zip);
    one["country"] = Text(r.country);
    one["email"] = Text(r.email);
    one["resendCount"] = r.resendCount;
    rows.push_back(std::move(one));
  }
  Json document = Json::object();
  document["page"] = page.page;
  // The page size is sent with each page, so the client gets it from the data.
  document["perPage"] = kRegistrationsPerPage;
  document["more"] = page.more;
  document["registrations"] = std::move(rows);
  return PageJson(document);
}

std::string CardJson(const CardDetail& card) {
  Json fields = Json::object();
  for (size_t i = 0; i < card.fields.size(); ++i) {
    // Keys follow kCardFieldNames in field order. Every field is present, as null when the file
    // lacked it.
    fields[kCardFieldNames[i]] = OptionalText(card.fields[i]);
  }
  Json document = Json::object();
  document["id"] = card.id;
  document["receivedAt"] = Text(card.receivedAt);
  document["customerCode"] = Text(card.customerCode);
  document["version"] = Text(card.version);
  document["protocolType"] = card.protocolType;
  document["blockSize"] = card.blockSize;
  document["wellFormed"] = card.wellFormed;
  document["resendCount"] = card.resendCount;
  document["lastResentAt"] = OptionalText(card.lastResentAt);
  document["fields"] = std::move(fields);
  document["phoneDisplay"] = Text(card.phoneDisplay);
  document["purchaseDateIso"] = Text(card.purchaseDateIso);
  // The keys differ from the members: gameTypes goes out as gameTypeNames, and platforms as
  // platformNames.
  document["gameTypeNames"] = TextArray(card.gameTypes);
  document["platformNames"] = TextArray(card.platforms);
  return PageJson(document);
}

std::string ErrorJson(const std::string& message) {
  Json document = Json::object();
  // The message gets the same escaping as the data documents, so it too can sit inside HTML.
  document["error"] = Text(message);
  return PageJson(document);
}

}  // namespace plovrecv
