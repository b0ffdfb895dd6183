// The export's formats and the readable forms of card values, against a
// database filled through the store itself.

#include "plovrecv/export/registration_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codec/cp437.h"
#include "plovrecv/export/json_text.h"
#include "plovrecv/store/card_values.h"
#include "plovrecv/store/registration_reader.h"
#include "plovrecv/store/registration_store.h"
#include "plovrecv/web/dashboard_json.h"
#include "support/plov_caller.h"
#include "support/temp_dir.h"

namespace {

using plovrecv::ExportFormat;
using plovrecv::ExportOptions;

// Each stored value goes through both readers, and value_or("") turns "none" into the empty string
// the table uses. Ten digits give a phone such as (217) 555-0123, while eight give none. Six
// digits read as MMDDYY, so 121226 is 2026-12-12 and 123199 is 1999-12-31. February 29 in 2023,
// month 13, a zero month and day, blanks and a dashed form give no date.
TEST(CardValues, ReadableForms) {
  struct Case {
    const char* stored;
    const char* phone;  // "" for none
    const char* date;   // "" for none
  };
  const Case cases[] = {
      {"2175550123     ", "(217) 555-0123", ""},
      {"21755501       ", "", ""},
      {"121226  ", "", "2026-12-12"},
      {"123199  ", "", "1999-12-31"},
      {"022924  ", "", "2024-02-29"},
      {"022923  ", "", ""},
      {"133126  ", "", ""},
      {"000026  ", "", ""},
      {"        ", "", ""},
      {"12-12-26", "", ""},
  };
  for (const Case& c : cases) {
    // One loop checks every case, so the trace tags any failure with the stored value that caused
    // it.
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(plovrecv::PhoneDisplay(c.stored).value_or(""), c.phone);
    EXPECT_EQ(plovrecv::PurchaseDateIso(c.stored).value_or(""), c.date);
  }
  // Only trailing spaces go, because the card's fixed-width fields pad on the right; a leading
  // space is part of the value.
  EXPECT_EQ(plovrecv::TrimPadding("John   "), "John");
  EXPECT_EQ(plovrecv::TrimPadding("  "), "");
  EXPECT_EQ(plovrecv::TrimPadding(" lead"), " lead") << "only the padding goes";
}

// A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
// doubled. Semicolons, angle brackets and the empty value stay bare.
TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"semi;colon <script>", "semi;colon <script>"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    // The call appends to the string it is given, so each case starts from a fresh one.
    std::string field;
    plovrecv::AppendCsvField(field, in);
    EXPECT_EQ(field, out) << in;
  }
}

// What every JSON plovrecv writes does to a string: the escapes JSON needs,
// DEL escaped too, valid UTF-8 kept, any other byte read as CP437.
TEST(JsonText, EscapesControlsKeepsUtf8AndReadsOtherBytesAsCp437) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain <b>&", R"("plain <b>&")"},
      {"say \"hi\" \\ /", R"("say \"hi\" \\ /")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1F\x7F", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E", "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E\""},
      {"\x80\xFF", "\"" + codec::Cp437ToUtf8("\x80\xFF") + "\""},
      // An overlong form, a surrogate half, a cut sequence, past U+10FFFF.
      {"\xC0\x80", "\"" + codec::Cp437ToUtf8("\xC0\x80") + "\""},
      {"\xED\xA0\x80", "\"" + codec::Cp437ToUtf8("\xED\xA0\x80") + "\""},
      {"a\xE2\x82", "\"a" + codec::Cp437ToUtf8("\xE2\x82") + "\""},
      {"\xF4\x90\x80\x80", "\"" + codec::Cp437ToUtf8("\xF4\x90\x80\x80") + "\""},
  };
  // The expected text for bytes that are not valid UTF-8 is built with Cp437ToUtf8, so the cases
  // follow that conversion instead of listing its output.
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(plovrecv::DumpJson(plovrecv::JsonText(in)), out) << in;
  }
  // The page's JSON may stand inside HTML: no value opens markup.
  EXPECT_EQ(plovrecv::ErrorJson("</script><b a=\"1\">&amp;"),
            R"({"error":"\u003c/script\u003e\u003cb a=\"1\"\u003e\u0026amp;"})");
}

// Rows are written through the real store and read back through ExportRegistrations, so the export
// is checked against what the store itself writes, in a temporary directory of its own for each
// test.
class ExportTest : public ::testing::Test {
 protected:
  // Only the path is set here. The store, and with it the database file, is opened by the first
  // Store call.
  void SetUp() override { db_ = dir_.File("x.db"); }

  void Store(const std::string& code, const std::string& file) {
    std::string error;
    // The store is opened once per test and reused by every later Store call.
    if (!store_) store_ = plovrecv::OpenStore(db_, {}, error);
    ASSERT_TRUE(store_) << error;
    plovrecv::StoredRegistration r;
    // The seconds digit comes from count_, so the first row is 10:00:00.000Z and the second
    // 10:00:01.000Z; the Since test relies on that order.
    r.receivedAt = "2026-12-12T10:00:0" + std::to_string(count_++) + ".000Z";
    r.customerCode = code;
    r.protocolType = 2;
    r.blockSize = 128;
    r.version = "1.0";
    r.file = file;
    std::promise<plovrecv::StoreOutcome> done;
    // Submit reports through a callback. The promise makes this a blocking wait, so the row is
    // stored before any export runs, and the by-reference capture of done holds because get()
    // waits for the callback.
    store_->Submit(r, [&](const plovrecv::StoreOutcome& o) { done.set_value(o); });
    ASSERT_TRUE(done.get_future().get().stored);
  }

  // Output goes to an in-memory stream from open_memstream; expectRc is the return code the call
  // must give. buffer and size are read only after fclose, and the buffer is then freed here.
  std::string Export(const ExportOptions& options, int expectRc = 0) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    std::string error;
    EXPECT_EQ(plovrecv::ExportRegistrations(db_, options, out, error), expectRc) << error;
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
  }

  testing_pc::TempDir dir_;
  std::string db_;
  std::unique_ptr<plovrecv::RegistrationStore> store_;
  int count_ = 0;
};

// One card's values in export column order, padded as stored. Tests swap values by index: 1 first
// name, 2 last name, 3 to 5 the address lines and city, 12 online service, 13 email user.
std::vector<std::string> Fields() {
  return {"SKYRIFT",
          "John                 ",
          "O'Hara, \"Q\"          ",
          "12 Elm St            ",
          "                     ",
          "Springfield          ",
          "IL",
          "62704     ",
          "USA                  ",
          "2175550123     ",
          "34",
          "Male  ",
          "Compuserve",
          "john",
          "example.com",
          "121226  ",
          "80486  ",
          "8   ",
          "SVGA    ",
          "Sound Blaster        ",
          "Yes",
          "No ",
          "Yes",
          "No ",
          "540 ",
          "X X      X     ",
          ">3",
          "X           X       "};
}

TEST_F(ExportTest, CsvHasAHeaderTrimmedValuesAndReadableForms) {
  // The customer code and receivedAt follow the card's own columns, and the derived phoneDisplay
  // and purchaseDateIso close the row.
  Store("05801", testing_pc::CardFile(Fields()));
  ExportOptions csv;
  csv.format = ExportFormat::kCsv;
  std::string out = Export(csv);
  std::string header =
      "productName,firstName,lastName,address1,address2,city,state,zip,country,phone,age,sex,"
      "onlineService,emailUser,emailDomain,purchaseDate,cpu,memoryMb,videoCard,soundCard,windows,"
      "modem,cdRom,joystick,hardDiskMb,gameTypes,gamesPurchased,platforms,customerCode,"
      "receivedAt,phoneDisplay,purchaseDateIso\r\n";
  // The header ends in CR LF like every row.
  ASSERT_EQ(out.substr(0, header.size()), header);
  // The last name is quoted because it holds a comma, and its quotes are doubled. The blank second
  // address line becomes an empty cell, and the raw phone and date stay beside their readable
  // forms.
  EXPECT_EQ(out.substr(header.size()),
            "SKYRIFT,John,\"O'Hara, \"\"Q\"\"\",12 Elm St,,Springfield,IL,62704,USA,2175550123,"
            "34,Male,Compuserve,john,example.com,121226,80486,8,SVGA,Sound Blaster,Yes,No,Yes,"
            "No,540,X X      X     ,>3,X           X       ,05801,2026-12-12T10:00:00.000Z,"
            "(217) 555-0123,2026-12-12\r\n")
      << "mark strings keep their positions";

  // Raw output keeps the padding: the last name keeps its ten trailing spaces inside the quotes,
  // and the street keeps its own.
  csv.raw = true;
  EXPECT_NE(Export(csv).find(",\"O'Hara, \"\"Q\"\"          \",12 Elm St            ,"),
            std::string::npos);
}

// The first name reads as SQL, the last name as markup, the online service holds a NUL and the
// email user every byte from 0x80 to 0xFF. A second row is text that is no card at all.
TEST_F(ExportTest, HostileContentsComeOutExactlyAndNeverRunAsSql) {
  std::vector<std::string> fields = Fields();
  fields[1] = "'); DROP TABLE registrations;--";
  fields[2] = "<script>alert(1)</script>";
  fields[12] = std::string("nul\0here", 8);
  std::string high;
  // b is an int so the loop can reach 0xFF and stop, giving 128 bytes.
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  fields[13] = high;
  std::string file = testing_pc::CardFile(fields);
  Store("05801", file);
  Store("05802", "not a card; \"quoted\",\r\n");

  ExportOptions jsonl;
  // A default ExportOptions writes JSON Lines, one object per row.
  std::string out = Export(jsonl);
  EXPECT_NE(out.find(R"("firstName":"'); DROP TABLE registrations;--")"), std::string::npos);
  EXPECT_NE(out.find(R"("lastName":"<script>alert(1)</script>")"), std::string::npos);
  EXPECT_NE(out.find(R"("onlineService":"nul\u0000here")"), std::string::npos);
  EXPECT_NE(out.find("\"emailUser\":\"" + codec::Cp437ToUtf8(high) + "\""), std::string::npos);
  // A file that is no card still gives a row. The product name holds its text without the trailing
  // CR LF, and the missing fields are null, not empty strings.
  EXPECT_NE(out.find(R"("productName":"not a card; \"quoted\",","firstName":null)"),
            std::string::npos)
      << out;
  // Each line is one JSON document that reads back to the values themselves.
  std::vector<nlohmann::json> lines;
  // The loop splits on '\n', so a last line without a newline would not be counted. parse with
  // exceptions off yields a discarded value on bad input, so a broken line fails the checks below
  // instead of throwing.
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(nlohmann::json::parse(out.substr(at, end - at), nullptr, false));
  }
  ASSERT_EQ(lines.size(), 2u) << out;
  EXPECT_EQ(lines[0].value("firstName", ""), fields[1]);
  EXPECT_EQ(lines[0].value("onlineService", ""), fields[12]);
  EXPECT_EQ(lines[0].value("emailUser", ""), codec::Cp437ToUtf8(high));
  EXPECT_EQ(lines[1].value("productName", ""), "not a card; \"quoted\",");
  EXPECT_TRUE(lines[1]["firstName"].is_null());

  // The stored bytes are the bytes sent; every high byte reads back as itself.
  std::string error;
  // The table is read directly to show that rawFile holds exactly the bytes submitted.
  auto reader = plovrecv::RegistrationReader::Open(db_, error);
  ASSERT_TRUE(reader) << error;
  std::vector<std::string> raw;
  ASSERT_TRUE(reader->Query(
      "SELECT \"rawFile\" FROM registrations ORDER BY \"id\"", {},
      [&](const plovrecv::QueryRow& row) {
        raw.emplace_back(*row.values[0]);
        // Returning true asks for the next row.
        return true;
      },
      error))
      << error;
  ASSERT_EQ(raw.size(), 2u);
  EXPECT_EQ(raw[0], file);

  ExportOptions csv;
  csv.format = ExportFormat::kCsv;
  std::string table = Export(csv);
  // The non-card row begins after the previous row's CR LF. Its product name is quoted with
  // doubled quotes, then come empty cells.
  EXPECT_NE(table.find("\r\n\"not a card; \"\"quoted\"\",\",,,"), std::string::npos) << table;
  // The NUL byte reaches the CSV unchanged.
  EXPECT_NE(table.find(std::string("nul\0here", 8)), std::string::npos);
}

// A spreadsheet runs a cell that starts with =, +, -, @, tab or CR as a
// formula: such values get a leading ' unless the export is raw.
TEST_F(ExportTest, CsvCellsThatWouldRunAsFormulasAreMadeText) {
  // Fields 1 to 4 each begin with one formula character. Field 5 holds them all, but not first.
  std::vector<std::string> fields = Fields();
  fields[1] = "=HYPERLINK(\"http://x.example/\",\"Click\")";
  fields[2] = "+1+cmd|' /C calc'!A0";
  fields[3] = "-2+3";
  fields[4] = "@SUM(A1)";
  fields[5] = "a=b-c+d@e";  // only the first character counts
  // The customer codes begin with tab and CR, the two remaining formula characters.
  Store("\tC1", testing_pc::CardFile(fields));
  Store("\rC2", testing_pc::CardFile(Fields()));
  ExportOptions csv;
  csv.format = ExportFormat::kCsv;
  // The apostrophe is added before quoting, so in the HYPERLINK cell it sits inside the quotes
  // that its commas and quotes require.
  std::string out = Export(csv);
  EXPECT_NE(
      out.find("\r\nSKYRIFT,\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"Click\"\")\",'+1+cmd|' "
               "/C calc'!A0,'-2+3,'@SUM(A1),a=b-c+d@e,"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find(",'\tC1,"), std::string::npos) << out;
  // The CR forces quotes here too, with the apostrophe first inside them.
  EXPECT_NE(out.find(",\"'\rC2\","), std::string::npos) << out;
  // The phone display starts with "(", so it gets no apostrophe.
  EXPECT_NE(out.find(",(217) 555-0123,"), std::string::npos);

  // Raw output drops every apostrophe but still quotes what needs it.
  csv.raw = true;
  out = Export(csv);
  EXPECT_NE(out.find("\r\nSKYRIFT,\"=HYPERLINK("), std::string::npos) << out;
  EXPECT_NE(out.find(",+1+cmd|' /C calc'!A0"), std::string::npos) << out;
  EXPECT_NE(out.find(",\tC1,"), std::string::npos) << out;
  // JSON Lines is data, not a sheet: values as they are.
  EXPECT_NE(Export(ExportOptions{}).find(R"("lastName":"+1+cmd|' /C calc'!A0")"),
            std::string::npos);
}

// The database holds names and addresses: a new one, and the files SQLite
// keeps beside it, are for their owner alone, whatever the umask.
TEST_F(ExportTest, ANewDatabaseIsReadableByItsOwnerAlone) {
  // With a 022 umask, files would be readable by group and others unless the store sets their
  // modes, so this mask shows that 0600 comes from the store. The old mask is put back at once.
  mode_t old = umask(022);
  Store("05801", testing_pc::CardFile(Fields()));
  umask(old);
  // store_ stays open for the whole test, and the -wal and -shm files must exist for stat to pass.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    ASSERT_EQ(stat((db_ + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
  }
}

// Row 1 is stored at 10:00:00 and row 2 at 10:00:01. A since of 10:00:01Z keeps row 2 and drops
// row 1, so a row at exactly the since time is kept.
TEST_F(ExportTest, SinceKeepsLaterRowsAndBadInputIsAnError) {
  Store("1", testing_pc::CardFile(Fields()));
  Store("2", testing_pc::CardFile(Fields()) + "x");
  ExportOptions options;
  std::string since;
  // NormaliseSince writes into since and returns whether the input was accepted.
  ASSERT_TRUE(plovrecv::NormaliseSince("2026-12-12T10:00:01Z", since));
  options.since = since;
  std::string out = Export(options);
  EXPECT_EQ(out.find("\"customerCode\":\"1\""), std::string::npos);
  EXPECT_NE(out.find("\"customerCode\":\"2\""), std::string::npos);
  // A bare word, an hour without minutes, a space in place of T, a one-digit month and the empty
  // string are all refused.
  for (const char* bad : {"yesterday", "2026-12-12T10", "2026-12-12 10:00", "2026-1-12", ""}) {
    EXPECT_FALSE(plovrecv::NormaliseSince(bad, since)) << bad;
  }
  db_ = dir_.File("none.db");
  // With no database at the path, the export returns 1 and writes nothing.
  EXPECT_EQ(Export(options, 1), "");
}

}  // namespace
