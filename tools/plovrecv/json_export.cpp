#include "json_export.h"

#include "card_fields.h"
#include "host/cp437.h"
#include "sqlite_handle.h"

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
        out += host::Cp437ToUtf8(text.substr(i, 1));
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

int ExportJsonLines(const std::string& path, std::FILE* out, std::string& error) {
  SqliteDb db = OpenDatabase(path, SQLITE_OPEN_READONLY, error);
  if (!db) return 1;
  sqlite3_busy_timeout(db.get(), 5000);
  std::string sql = "SELECT ";
  for (const char* name : kCardFieldNames) sql += std::string(name) + ", ";
  sql += "customerCode, receivedAt FROM registrations ORDER BY id";
  Statement select = Prepare(db.get(), sql, error);
  if (!select) return 1;

  std::string line;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    line.assign("{");
    for (int column = 0; column < kCardFieldCount + 2; ++column) {
      if (column > 0) line += ",";
      const char* key = column < kCardFieldCount    ? kCardFieldNames[column]
                        : column == kCardFieldCount ? "customerCode"
                                                    : "receivedAt";
      AppendJsonString(line, key);
      line += ":";
      if (sqlite3_column_type(select.get(), column) == SQLITE_NULL) {
        line += "null";
        continue;
      }
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), column));
      int bytes = sqlite3_column_bytes(select.get(), column);
      AppendJsonString(line,
                       std::string_view(text != nullptr ? text : "", static_cast<size_t>(bytes)));
    }
    line += "}\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
      error = "cannot write the output";
      return 1;
    }
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db.get());
    return 1;
  }
  if (std::fflush(out) != 0) {
    error = "cannot write the output";
    return 1;
  }
  return 0;
}

}  // namespace plovrecv
