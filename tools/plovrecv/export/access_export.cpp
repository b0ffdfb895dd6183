/*
 * Gathers every row a selection picks out of the registrations table and writes them as one
 * indented JSON document. ExportPerson opens a reader and builds the WHERE clause with
 * SelectionSql for the engine the db string names. Each row becomes an object keyed by column
 * name, with the JSON type chosen per column: null for NULL, base64 for rawFile, numbers for the
 * listed columns, text otherwise. The selection value is passed as a query parameter.
 */
#include "plovrecv/export/access_export.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <set>

#include "plovrecv/store/registration_reader.h"
#include "plovrecv/store/registration_store.h"
#include "util/utc_time.h"

namespace plovrecv {

namespace {

// Columns whose values are numbers on every engine.
bool IsNumberColumn(const std::string& name) {
  // Built once; a column outside this set, even one holding digits, is written as text.
  static const std::set<std::string> kNumbers = {"id", "protocolType", "blockSize", "wellFormed",
                                                 "resendCount"};
  return kNumbers.count(name) > 0;
}

const char* SelectionKey(Selection::Kind kind) {
  switch (kind) {
    case Selection::Kind::kId:
      return "id";
    case Selection::Kind::kCustomerCode:
      return "customerCode";
    case Selection::Kind::kEmail:
      return "email";
    case Selection::Kind::kReceivedBefore:
      return "receivedBefore";
  }
  // Reached only for a kind value outside the enumerators.
  return "selection";
}

}  // namespace

std::string Base64(std::string_view bytes) {
  // Four characters per started group of three bytes plus one for the NUL EVP_EncodeBlock writes:
  // 5 bytes give 4*2+1 = 9, and the returned length 8 trims it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

int ExportPerson(const std::string& db, const Selection& selection, std::FILE* out, size_t& count,
                 std::string& error) {
  count = 0;
  auto reader = RegistrationReader::Open(db, error);
  if (!reader) return 1;
  // Anything IsPostgresUri rejects is treated as an SQLite path.
  Engine engine = IsPostgresUri(db) ? Engine::kPostgres : Engine::kSqlite;
  std::string sql =
      "SELECT * FROM registrations WHERE " + SelectionSql(engine, selection) + " ORDER BY \"id\"";
  nlohmann::ordered_json registrations = nlohmann::ordered_json::array();
  bool read = reader->Query(
      sql, {SqlParam::Text(selection.value)},
      [&](const QueryRow& row) {
        nlohmann::ordered_json one = nlohmann::ordered_json::object();
        for (size_t c = 0; c < row.values.size(); ++c) {
          const std::string& name = (*row.columns)[c];
          const auto& value = row.values[c];
          if (!value) {
            one[name] = nullptr;
          } else if (name == "rawFile") {
            one[name] = Base64(*value);
          } else if (IsNumberColumn(name)) {
            // strtoll of text that is not a number gives 0.
            one[name] = std::strtoll(std::string(*value).c_str(), nullptr, 10);
          } else {
            one[name] = std::string(*value);
          }
        }
        registrations.push_back(std::move(one));
        return true;
      },
      error);
  if (!read) return 1;
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document["selection"] = {{SelectionKey(selection.kind), selection.value}};
  document["exportedAt"] = util::UtcTimestamp();
  document["count"] = registrations.size();
  document["registrations"] = std::move(registrations);
  // A text value that is not valid UTF-8 (a database written by hand) is
  // kept readable rather than refused.
  std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // count is filled before the write is attempted; after a failed read it keeps the 0 set at the
  // start.
  count = document["count"].get<size_t>();
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    error = "cannot write the output";
    return 1;
  }
  return 0;
}

}  // namespace plovrecv
