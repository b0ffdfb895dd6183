/*
 * Streams registrations as CSV or JSON Lines. ExportRegistrations selects customerCode, receivedAt
 * and rawFile ordered by id, optionally from a since time, and hands each row to a RowWriter. The
 * RowWriter splits the raw file into card fields, adds four derived values and writes the row as
 * one line. It reuses one line buffer and one JSON object across rows, so only the current row is
 * held.
 */
#include "plovrecv/export/registration_export.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "codec/cp437.h"
#include "plovrecv/export/json_text.h"
#include "plovrecv/store/card_fields.h"
#include "plovrecv/store/card_values.h"
#include "plovrecv/store/registration_reader.h"

namespace plovrecv {

void AppendCsvField(std::string& out, std::string_view text) {
  // Text without a comma, quote, CR or LF goes out unquoted; a,b becomes "a,b" and a"b becomes
  // "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

bool StartsLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
}

bool NormaliseSince(std::string_view text, std::string& since) {
  // The Z is stripped before the length check, so "2026-12-12T13:45Z" is checked as 16 characters.
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  static constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:dd.ddd";
  if (text.size() > kPattern.size()) return false;
  // A date, a date and time to the minute, to the second, or to the millisecond.
  if (text.size() != 10 && text.size() != 16 && text.size() != 19 && text.size() != 23) {
    return false;
  }
  // Each position is matched against the same position of kPattern, so a shorter text checks a
  // prefix: 10 characters check only the date part.
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return false;
  }
  since.assign(text);
  return true;
}

namespace {

// One registration's values, in export order.
class RowWriter {
 public:
  RowWriter(const ExportOptions& options, std::FILE* out) : options_(options), out_(out) {}

  bool Header() {
    if (options_.format != ExportFormat::kCsv) return true;
    line_.clear();
    for (int k = 0; k < kKeyCount; ++k) {
      if (k > 0) line_ += ",";
      AppendCsvField(line_, Key(k));
    }
    line_ += "\r\n";
    return Flush();
  }

  bool Row(std::string_view customerCode, std::string_view receivedAt, std::string_view rawFile) {
    CardFields card = SplitCardDataFile(rawFile);
    line_.clear();
    object_ = nlohmann::ordered_json::object();
    for (int k = 0; k < kCardFieldCount; ++k) {
      const auto& field = card.fields[k];
      if (!field) {
        Value(k, std::nullopt);
        continue;
      }
      std::string_view bytes = *field;
      // Only fields IsPaddedField names are trimmed; raw keeps the bytes as stored.
      if (!options_.raw && IsPaddedField(k)) bytes = TrimPadding(bytes);
      Value(k, codec::Cp437ToUtf8(bytes));
    }
    // The four extra values follow the card fields at indices kCardFieldCount to
    // kCardFieldCount+3, matching Key and so the header order.
    Value(kCardFieldCount, std::string(customerCode));
    Value(kCardFieldCount + 1, std::string(receivedAt));
    // A missing phone or purchase date field, or one PhoneDisplay or PurchaseDateIso cannot read,
    // gives null.
    auto phone = card.fields[kPhone] ? PhoneDisplay(*card.fields[kPhone]) : std::nullopt;
    Value(kCardFieldCount + 2, phone);
    auto date =
        card.fields[kPurchaseDate] ? PurchaseDateIso(*card.fields[kPurchaseDate]) : std::nullopt;
    Value(kCardFieldCount + 3, date);
    // CSV lines end in CR LF; in JSON Lines the values collected in object_ become one compact
    // line.
    line_ += options_.format == ExportFormat::kJsonLines ? DumpJson(object_) + "\n" : "\r\n";
    return Flush();
  }

 private:
  static constexpr int kKeyCount = kCardFieldCount + 4;
  static constexpr int kPhone = 9;
  static constexpr int kPurchaseDate = 15;

  static const char* Key(int k) {
    static constexpr const char* kExtra[] = {"customerCode", "receivedAt", "phoneDisplay",
                                             "purchaseDateIso"};
    return k < kCardFieldCount ? kCardFieldNames[k] : kExtra[k - kCardFieldCount];
  }

  void Value(int k, const std::optional<std::string>& value) {
    if (options_.format == ExportFormat::kCsv) {
      // The separator comes before every value but the first, even a NULL one, so each row has
      // kKeyCount fields.
      if (k > 0) line_ += ",";
      if (!value) return;  // NULL: an empty field
      // A value such as "-5" is written as "'-5"; raw leaves it as stored.
      if (!options_.raw && StartsLikeFormula(*value)) {
        AppendCsvField(line_, "'" + *value);
      } else {
        AppendCsvField(line_, *value);
      }
      return;
    }
    if (value) {
      object_[Key(k)] = JsonText(*value);
    } else {
      object_[Key(k)] = nullptr;
    }
  }

  // Only a short write counts as failure here; flushing is left to ExportRegistrations.
  bool Flush() { return std::fwrite(line_.data(), 1, line_.size(), out_) == line_.size(); }

  const ExportOptions& options_;
  std::FILE* out_;
  std::string line_;
  nlohmann::ordered_json object_;  // a JSON line's members
};

}  // namespace

int ExportRegistrations(const std::string& db, const ExportOptions& options, std::FILE* out,
                        std::string& error) {
  auto reader = RegistrationReader::Open(db, error);
  if (!reader) return 1;
  std::string sql = "SELECT \"customerCode\", \"receivedAt\", \"rawFile\" FROM registrations";
  std::vector<SqlParam> params;
  if (!options.since.empty()) {
    // The database compares the stored receivedAt with the given text, passed as a query
    // parameter.
    sql += " WHERE \"receivedAt\" >= $1";
    params.push_back(SqlParam::Text(options.since));
  }
  sql += " ORDER BY \"id\"";
  RowWriter writer(options, out);
  bool written = writer.Header();
  // A failed header short-circuits the query, and the failure is reported as a write error.
  bool read =
      written && reader->Query(
                     sql, params,
                     [&](const QueryRow& row) {
                       written = writer.Row(row.values[0].value_or(""), row.values[1].value_or(""),
                                            row.values[2].value_or(""));
                       // The callback hands back whether the line was written.
                       return written;
                     },
                     error);
  // A write failure wins over any read error and replaces its message.
  if (!written || std::fflush(out) != 0) {
    error = "cannot write the output";
    return 1;
  }
  return read ? 0 : 1;
}

}  // namespace plovrecv
