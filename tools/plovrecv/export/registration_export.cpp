#include "plovrecv/export/registration_export.h"

#include <optional>
#include <vector>

#include "codec/cp437.h"
#include "plovrecv/store/card_fields.h"
#include "plovrecv/store/card_values.h"
#include "plovrecv/store/registration_reader.h"

namespace plovrecv {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when there is none.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length;
  unsigned int min;
  unsigned int code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t length = Utf8SequenceLength(text, i);
      if (length > 0) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        out += codec::Cp437ToUtf8(text.substr(i, 1));
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

void AppendCsvField(std::string& out, std::string_view text) {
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
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  static constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:dd.ddd";
  if (text.size() > kPattern.size()) return false;
  // A date, a date and time to the minute, to the second, or to the millisecond.
  if (text.size() != 10 && text.size() != 16 && text.size() != 19 && text.size() != 23) {
    return false;
  }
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
    if (options_.format == ExportFormat::kJsonLines) line_ += "{";
    for (int k = 0; k < kCardFieldCount; ++k) {
      const auto& field = card.fields[k];
      if (!field) {
        Value(k, std::nullopt);
        continue;
      }
      std::string_view bytes = *field;
      if (!options_.raw && IsPaddedField(k)) bytes = TrimPadding(bytes);
      Value(k, codec::Cp437ToUtf8(bytes));
    }
    Value(kCardFieldCount, std::string(customerCode));
    Value(kCardFieldCount + 1, std::string(receivedAt));
    auto phone = card.fields[kPhone] ? PhoneDisplay(*card.fields[kPhone]) : std::nullopt;
    Value(kCardFieldCount + 2, phone);
    auto date =
        card.fields[kPurchaseDate] ? PurchaseDateIso(*card.fields[kPurchaseDate]) : std::nullopt;
    Value(kCardFieldCount + 3, date);
    line_ += options_.format == ExportFormat::kJsonLines ? "}\n" : "\r\n";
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
      if (k > 0) line_ += ",";
      if (!value) return;  // NULL: an empty field
      if (!options_.raw && StartsLikeFormula(*value)) {
        AppendCsvField(line_, "'" + *value);
      } else {
        AppendCsvField(line_, *value);
      }
      return;
    }
    if (k > 0) line_ += ",";
    AppendJsonString(line_, Key(k));
    line_ += ":";
    if (value) {
      AppendJsonString(line_, *value);
    } else {
      line_ += "null";
    }
  }

  bool Flush() { return std::fwrite(line_.data(), 1, line_.size(), out_) == line_.size(); }

  const ExportOptions& options_;
  std::FILE* out_;
  std::string line_;
};

}  // namespace

int ExportRegistrations(const std::string& db, const ExportOptions& options, std::FILE* out,
                        std::string& error) {
  auto reader = RegistrationReader::Open(db, error);
  if (!reader) return 1;
  std::string sql = "SELECT \"customerCode\", \"receivedAt\", \"rawFile\" FROM registrations";
  std::vector<SqlParam> params;
  if (!options.since.empty()) {
    sql += " WHERE \"receivedAt\" >= $1";
    params.push_back(SqlParam::Text(options.since));
  }
  sql += " ORDER BY \"id\"";
  RowWriter writer(options, out);
  bool written = writer.Header();
  bool read =
      written && reader->Query(
                     sql, params,
                     [&](const QueryRow& row) {
                       written = writer.Row(row.values[0].value_or(""), row.values[1].value_or(""),
                                            row.values[2].value_or(""));
                       return written;
                     },
                     error);
  if (!written || std::fflush(out) != 0) {
    error = "cannot write the output";
    return 1;
  }
  return read ? 0 : 1;
}

}  // namespace plovrecv
