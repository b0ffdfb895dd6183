/*
 * Turns the dashboard's query results into JSON text built by hand, for the page's API answers.
 * Every member and element is appended followed by a comma, and Close drops the last comma before
 * adding the closing bracket. A finished list or object therefore gets a comma of its own when
 * something may follow it. Text goes through AppendSafeString and numbers through std::to_string,
 * and an absent optional becomes null. Each public function returns one complete object.
 */
#include "dashboard_json.h"

#include "registration_export.h"

namespace plovrecv {

namespace {

// JSON text that is also safe inside HTML: "<", ">" and "&" as \u escapes.
void AppendSafeString(std::string& out, std::string_view text) {
  std::string plain;
  AppendJsonString(plain, text);
  for (char c : plain) {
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
}

void Key(std::string& out, const char* key) {
  out.push_back('"');
  out += key;
  out += "\":";
}

void TextMember(std::string& out, const char* key, std::string_view value) {
  Key(out, key);
  AppendSafeString(out, value);
  out.push_back(',');
}

void NumberMember(std::string& out, const char* key, int64_t value) {
  Key(out, key);
  out += std::to_string(value);
  out.push_back(',');
}

// Drops the comma after the last member or element.
void Close(std::string& out, char bracket) {
  // With nothing added since the opening bracket, the last byte is that bracket, not a comma: an
  // empty list gives "[]" and an empty object "{}".
  if (!out.empty() && out.back() == ',') out.pop_back();
  out.push_back(bracket);
}

}  // namespace

std::string StatsJson(const DashboardStats& stats) {
  std::string out = "{";
  NumberMember(out, "total", stats.total);
  NumberMember(out, "today", stats.today);
  NumberMember(out, "resends", stats.resends);
  Key(out, "days");
  out.push_back('[');
  for (const auto& day : stats.days) {
    out.push_back('{');
    TextMember(out, "day", day.day);
    NumberMember(out, "count", day.count);
    Close(out, '}');
    // The comma after each finished object is for the next element; Close on the list removes the
    // final one.
    out.push_back(',');
  }
  Close(out, ']');
  out.push_back(',');
  Key(out, "ways");
  out.push_back('[');
  for (const auto& way : stats.ways) {
    out.push_back('{');
    NumberMember(out, "protocolType", way.protocolType);
    NumberMember(out, "blockSize", way.blockSize);
    NumberMember(out, "count", way.count);
    Close(out, '}');
    out.push_back(',');
  }
  Close(out, ']');
  out.push_back(',');
  Key(out, "survey");
  out.push_back('[');
  for (const auto& chart : stats.survey) {
    out.push_back('{');
    TextMember(out, "key", chart.key);
    TextMember(out, "title", chart.title);
    Key(out, "labels");
    out.push_back('[');
    for (const auto& label : chart.labels) {
      AppendSafeString(out, label);
      out.push_back(',');
    }
    Close(out, ']');
    out.push_back(',');
    Key(out, "series");
    out.push_back('[');
    for (const auto& series : chart.series) {
      out.push_back('{');
      TextMember(out, "name", series.name);
      Key(out, "counts");
      out.push_back('[');
      // Counts are written as bare numbers with the same trailing comma the helpers use.
      for (int64_t count : series.counts) out += std::to_string(count) + ",";
      Close(out, ']');
      // After Close(']') the last byte is ']', so this Close only appends '}'.
      Close(out, '}');
      out.push_back(',');
    }
    Close(out, ']');
    Close(out, '}');
    out.push_back(',');
  }
  Close(out, ']');
  Close(out, '}');
  return out;
}

std::string RegistrationPageJson(const RegistrationPage& page) {
  std::string out = "{";
  NumberMember(out, "page", page.page);
  // perPage is the fixed page size, not a value taken from the page.
  NumberMember(out, "perPage", kRegistrationsPerPage);
  Key(out, "more");
  out += page.more ? "true," : "false,";
  Key(out, "registrations");
  out.push_back('[');
  for (const auto& r : page.rows) {
    out.push_back('{');
    NumberMember(out, "id", r.id);
    TextMember(out, "receivedAt", r.receivedAt);
    TextMember(out, "customerCode", r.customerCode);
    TextMember(out, "firstName", r.firstName);
    TextMember(out, "lastName", r.lastName);
    TextMember(out, "city", r.city);
    TextMember(out, "state", r.state);
    TextMember(out, "zip", r.zip);
    TextMember(out, "country", r.country);
    TextMember(out, "email", r.email);
    NumberMember(out, "resendCount", r.resendCount);
    Close(out, '}');
    out.push_back(',');
  }
  Close(out, ']');
  Close(out, '}');
  return out;
}

std::string CardJson(const CardDetail& card) {
  std::string out = "{";
  NumberMember(out, "id", card.id);
  TextMember(out, "receivedAt", card.receivedAt);
  TextMember(out, "customerCode", card.customerCode);
  TextMember(out, "version", card.version);
  NumberMember(out, "protocolType", card.protocolType);
  NumberMember(out, "blockSize", card.blockSize);
  Key(out, "wellFormed");
  out += card.wellFormed ? "true," : "false,";
  NumberMember(out, "resendCount", card.resendCount);
  Key(out, "lastResentAt");
  // A card never re-sent has no lastResentAt and gets null.
  if (card.lastResentAt) {
    AppendSafeString(out, *card.lastResentAt);
  } else {
    out += "null";
  }
  out.push_back(',');
  Key(out, "fields");
  out.push_back('{');
  // fields is an object keyed by kCardFieldNames in index order; a field the card lacks is null,
  // so every name appears.
  for (int i = 0; i < kCardFieldCount; ++i) {
    Key(out, kCardFieldNames[static_cast<size_t>(i)]);
    const auto& value = card.fields[static_cast<size_t>(i)];
    if (value) {
      AppendSafeString(out, *value);
    } else {
      out += "null";
    }
    out.push_back(',');
  }
  Close(out, '}');
  out.push_back(',');
  TextMember(out, "phoneDisplay", card.phoneDisplay);
  TextMember(out, "purchaseDateIso", card.purchaseDateIso);
  // The two lists share one loop; comparing the pointer picks the key, with gameTypes first.
  for (const auto* list : {&card.gameTypes, &card.platforms}) {
    Key(out, list == &card.gameTypes ? "gameTypeNames" : "platformNames");
    out.push_back('[');
    for (const auto& name : *list) {
      AppendSafeString(out, name);
      out.push_back(',');
    }
    Close(out, ']');
    out.push_back(',');
  }
  Close(out, '}');
  return out;
}

std::string ErrorJson(const std::string& message) {
  std::string out = "{";
  // Close here only removes the comma TextMember left, giving {"error":"..."}.
  TextMember(out, "error", message);
  Close(out, '}');
  return out;
}

}  // namespace plovrecv
