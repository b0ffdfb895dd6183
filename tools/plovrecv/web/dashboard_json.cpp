#include "plovrecv/web/dashboard_json.h"

#include <optional>

#include "plovrecv/export/registration_export.h"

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

void BoolMember(std::string& out, const char* key, bool value) {
  Key(out, key);
  out += value ? "true," : "false,";
}

// A text member that may be null.
void OptionalMember(std::string& out, const char* key, const std::optional<std::string>& value) {
  Key(out, key);
  if (value) {
    AppendSafeString(out, *value);
  } else {
    out += "null";
  }
  out.push_back(',');
}

// Drops the comma after the last member or element.
void Close(std::string& out, char bracket) {
  if (!out.empty() && out.back() == ',') out.pop_back();
  out.push_back(bracket);
}

// An object whose members `members` writes, each followed by a comma, as
// is the object itself.
template <typename Members>
void Object(std::string& out, Members members) {
  out.push_back('{');
  members();
  Close(out, '}');
  out.push_back(',');
}

// A member whose value is an array: `element` writes each item of list,
// each followed by a comma, as is the member itself.
template <typename List, typename Element>
void ArrayMember(std::string& out, const char* key, const List& list, Element element) {
  Key(out, key);
  out.push_back('[');
  for (const auto& item : list) element(item);
  Close(out, ']');
  out.push_back(',');
}

// The whole document: one object, no comma after it.
template <typename Members>
std::string Document(Members members) {
  std::string out;
  Object(out, [&] { members(out); });
  out.pop_back();
  return out;
}

}  // namespace

std::string StatsJson(const DashboardStats& stats) {
  return Document([&](std::string& out) {
    NumberMember(out, "total", stats.total);
    NumberMember(out, "today", stats.today);
    NumberMember(out, "resends", stats.resends);
    ArrayMember(out, "days", stats.days, [&](const DayCount& day) {
      Object(out, [&] {
        TextMember(out, "day", day.day);
        NumberMember(out, "count", day.count);
      });
    });
    ArrayMember(out, "ways", stats.ways, [&](const WayCount& way) {
      Object(out, [&] {
        NumberMember(out, "protocolType", way.protocolType);
        NumberMember(out, "blockSize", way.blockSize);
        NumberMember(out, "count", way.count);
      });
    });
    ArrayMember(out, "survey", stats.survey, [&](const SurveyChart& chart) {
      Object(out, [&] {
        TextMember(out, "key", chart.key);
        TextMember(out, "title", chart.title);
        ArrayMember(out, "labels", chart.labels, [&](const std::string& label) {
          AppendSafeString(out, label);
          out.push_back(',');
        });
        ArrayMember(out, "series", chart.series, [&](const ChartSeries& series) {
          Object(out, [&] {
            TextMember(out, "name", series.name);
            ArrayMember(out, "counts", series.counts,
                        [&](int64_t count) { out += std::to_string(count) + ","; });
          });
        });
      });
    });
  });
}

std::string RegistrationPageJson(const RegistrationPage& page) {
  return Document([&](std::string& out) {
    NumberMember(out, "page", page.page);
    NumberMember(out, "perPage", kRegistrationsPerPage);
    BoolMember(out, "more", page.more);
    ArrayMember(out, "registrations", page.rows, [&](const RegistrationRow& r) {
      Object(out, [&] {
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
      });
    });
  });
}

std::string CardJson(const CardDetail& card) {
  return Document([&](std::string& out) {
    NumberMember(out, "id", card.id);
    TextMember(out, "receivedAt", card.receivedAt);
    TextMember(out, "customerCode", card.customerCode);
    TextMember(out, "version", card.version);
    NumberMember(out, "protocolType", card.protocolType);
    NumberMember(out, "blockSize", card.blockSize);
    BoolMember(out, "wellFormed", card.wellFormed);
    NumberMember(out, "resendCount", card.resendCount);
    OptionalMember(out, "lastResentAt", card.lastResentAt);
    Key(out, "fields");
    Object(out, [&] {
      for (int i = 0; i < kCardFieldCount; ++i) {
        OptionalMember(out, kCardFieldNames[static_cast<size_t>(i)],
                       card.fields[static_cast<size_t>(i)]);
      }
    });
    TextMember(out, "phoneDisplay", card.phoneDisplay);
    TextMember(out, "purchaseDateIso", card.purchaseDateIso);
    for (const auto* list : {&card.gameTypes, &card.platforms}) {
      ArrayMember(out, list == &card.gameTypes ? "gameTypeNames" : "platformNames", *list,
                  [&](const std::string& name) {
                    AppendSafeString(out, name);
                    out.push_back(',');
                  });
    }
  });
}

std::string ErrorJson(const std::string& message) {
  return Document([&](std::string& out) { TextMember(out, "error", message); });
}

}  // namespace plovrecv
