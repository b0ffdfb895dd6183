/*
 * Runs the data-subject round trip against a plovrecv database through the receiver's own store,
 * exporter and eraser. Card builds fixed-width card files in which only the product, name, street,
 * phone and e-mail differ. StoreCard turns the store's callback into a blocking call.
 * CheckAccessExportAndErase stores many other people's cards with the distinctive person's two
 * cards among them, checks the JSON that ExportPerson writes (read back through Export), runs the
 * eraser dry and then for real, scrubs, and can scan the raw database files for DistinctValues
 * before and after.
 */
#include "support/registration_duties.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <vector>

#include "plovrecv/export/access_export.h"
#include "plovrecv/store/store_erase.h"
#include "support/plov_caller.h"
#include "util/utc_time.h"

namespace testing_pc {

namespace {

using plovrecv::Selection;

std::string Pad(std::string s, size_t width) {
  // Only pads; a longer string is kept whole.
  s.resize(std::max(s.size(), width), ' ');
  return s;
}

std::string Card(const std::string& product, const std::string& first, const std::string& last,
                 const std::string& street, const std::string& phone, const std::string& user,
                 const std::string& domain) {
  return CardFile({product,
                   Pad(first, 21),
                   Pad(last, 21),
                   Pad(street, 21),
                   Pad("", 21),
                   Pad("Springfield", 21),
                   "IL",
                   Pad("62704", 10),
                   Pad("USA", 21),
                   Pad(phone, 15),
                   "34",
                   "Female",
                   "Internet",
                   user,
                   domain,
                   "121226  ",
                   "Yes",
                   "Unknown",
                   "8",
                   "X              ",
                   "X                   ",
                   "",
                   "",
                   "",
                   "",
                   "",
                   "",
                   ""});
}

std::string FromBase64(const std::string& text) {
  // EVP_DecodeBlock counts '=' padding as zero bytes, so the padding count is taken off
  // afterwards. Example: "QUI=" decodes to length 3, padding 1, so 2 bytes are kept.
  std::string out(text.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  if (length < 0) return "<not base64>";
  size_t padding = text.size() - text.find_last_not_of('=') - 1;
  out.resize(static_cast<size_t>(length) - padding);
  return out;
}

nlohmann::json Export(const std::string& db, const Selection& selection) {
  char* buffer = nullptr;
  size_t size = 0;
  // The memory stream's buffer and size are valid only after fclose, which is why the text is
  // copied after it and the buffer freed.
  std::FILE* out = open_memstream(&buffer, &size);
  std::string error;
  size_t count = 0;
  int rc = plovrecv::ExportPerson(db, selection, out, count, error);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  EXPECT_EQ(rc, 0) << error;
  // The false argument turns parse errors into a discarded value instead of an exception.
  auto document = nlohmann::json::parse(text, nullptr, false);
  EXPECT_FALSE(document.is_discarded()) << text;
  // The default of 999 makes a missing count field fail the comparison.
  EXPECT_EQ(document.value("count", size_t{999}), count);
  return document;
}

}  // namespace

std::string DistinctCard(const std::string& product) {
  using P = DistinctPerson;
  return Card(product, P::kFirstNameCp437, P::kLastName, P::kStreet, P::kPhone, P::kEmailUser,
              P::kEmailDomain);
}

const std::vector<std::string>& DistinctValues() {
  using P = DistinctPerson;
  // Both encodings of the first name are listed. "Quillfeather" catches the name even if its
  // non-ASCII byte was changed, and the formatted phone catches the number stored in another form.
  static const std::vector<std::string> values = {
      P::kFirstNameCp437, P::kFirstNameUtf8, P::kLastName,  P::kStreet,
      P::kPhone,          "(919) 555-0177",  P::kEmailUser, "Quillfeather"};
  return values;
}

std::string DistinctValuesIn(const std::string& text) {
  std::string found;
  for (const std::string& value : DistinctValues()) {
    // Example: a text holding only the last name gives "[Thrumblewick] ".
    if (text.find(value) != std::string::npos) found += "[" + value + "] ";
  }
  return found;
}

plovrecv::StoreOutcome StoreCard(plovrecv::RegistrationStore& store, const std::string& code,
                                 const std::string& file, const std::string& receivedAt) {
  plovrecv::StoredRegistration r;
  r.receivedAt = receivedAt;
  r.customerCode = code;
  r.protocolType = 2;
  r.blockSize = 128;
  r.version = "1.0";
  r.file = file;
  // get() blocks until the callback runs. The lambda captures done by reference, so the callback
  // must run before this function returns.
  std::promise<plovrecv::StoreOutcome> done;
  store.Submit(r, [&](const plovrecv::StoreOutcome& o) { done.set_value(o); });
  return done.get_future().get();
}

void CheckAccessExportAndErase(const std::string& db,
                               const std::function<std::string()>& fileBytes) {
  using P = DistinctPerson;
  std::string error;
  auto store = plovrecv::OpenStore(db, {}, error);
  ASSERT_TRUE(store) << error;
  auto now = [] { return util::UtcTimestamp(); };
  // The person's cards among many others, so that their rows share pages
  // that are split and merged around them.
  constexpr int kOthers = 150;
  std::string resentCard = DistinctCard();
  std::string secondCard = DistinctCard("OTHERGAME");
  int64_t firstId = 0, secondId = 0;
  // The others' phones are zero-padded to four digits: i = 7 gives "2175550007".
  for (int i = 0; i < kOthers; ++i) {
    std::string n = std::to_string(i);
    ASSERT_TRUE(
        StoreCard(*store, "C" + n,
                  Card("SKYRIFT", "Other" + n, "Person" + n, n + " Elm St",
                       "217555" + std::string(4 - n.size(), '0') + n, "user" + n, "example.com"),
                  now())
            .stored);
    // The person's cards go in after the 76th other card, so other rows lie before and after them.
    if (i == kOthers / 2) {
      firstId = StoreCard(*store, P::kCustomerCode, resentCard, now()).id;
      // Storing the same card under the same code counts as a re-send of the first row and keeps
      // its id.
      auto again = StoreCard(*store, P::kCustomerCode, resentCard, now());
      EXPECT_TRUE(again.resent);
      EXPECT_EQ(again.id, firstId);
      secondId = StoreCard(*store, "ZQ8", secondCard, now()).id;
    }
  }
  ASSERT_GT(firstId, 0);
  ASSERT_GT(secondId, firstId);
  if (fileBytes) {
    // Checks that the values are on disk before the erase, so that their absence afterwards means
    // something.
    ASSERT_NE(DistinctValuesIn(fileBytes()), "") << "the check below would prove nothing";
  }

  // The access export: every stored value, the raw file exactly.
  nlohmann::json byEmail = Export(db, {Selection::Kind::kEmail, " ZQ.Thrumblewick@Example.ORG "});
  ASSERT_EQ(byEmail["count"], 2) << byEmail.dump();
  const auto& first = byEmail["registrations"][0];
  EXPECT_EQ(first["id"], firstId);
  EXPECT_EQ(first["customerCode"], P::kCustomerCode);
  // The CP437 name is 15 bytes padded to 21. In UTF-8 the same text is 16 bytes, so 22 with the
  // same padding.
  EXPECT_EQ(first["firstName"], Pad(P::kFirstNameUtf8, 22)) << "21 CP437 bytes, ë two in UTF-8";
  EXPECT_EQ(first["lastName"], Pad(P::kLastName, 21));
  EXPECT_EQ(FromBase64(first["rawFile"]), resentCard);
  // 1 because the first card was stored a second time above.
  EXPECT_EQ(first["resendCount"], 1);
  EXPECT_TRUE(first["lastResentAt"].is_string());
  EXPECT_TRUE(first["receivedAt"].is_string());
  EXPECT_EQ(first["blockSize"], 128);
  EXPECT_TRUE(first.contains("fileHash"));
  EXPECT_EQ(byEmail["registrations"][1]["productName"], "OTHERGAME");
  EXPECT_EQ(FromBase64(byEmail["registrations"][1]["rawFile"]), secondCard);
  EXPECT_TRUE(byEmail["registrations"][1]["lastResentAt"].is_null());
  nlohmann::json byCode = Export(db, {Selection::Kind::kCustomerCode, "ZQ8"});
  ASSERT_EQ(byCode["count"], 1);
  EXPECT_EQ(byCode["registrations"][0]["id"], secondId);
  EXPECT_EQ(byCode["selection"]["customerCode"], "ZQ8");

  // A dry run names the rows and leaves them.
  auto eraser = plovrecv::RegistrationEraser::Open(db, error);
  ASSERT_TRUE(eraser) << error;
  std::vector<int64_t> ids;
  Selection email{Selection::Kind::kEmail, "zq.thrumblewick@example.org"};
  ASSERT_TRUE(eraser->Erase(email, 0, true, ids, error)) << error;
  EXPECT_EQ(ids, (std::vector<int64_t>{firstId, secondId}));
  EXPECT_EQ(Export(db, email)["count"], 2);

  // The erase: the rows, and with them every trace in the files.
  ASSERT_TRUE(eraser->Erase(email, 0, false, ids, error)) << error;
  EXPECT_EQ(ids, (std::vector<int64_t>{firstId, secondId}));
  // The scrub comes after the erase and before the file check below, which expects no trace of the
  // values.
  EXPECT_TRUE(eraser->Scrub(error)) << error;
  EXPECT_EQ(Export(db, email)["count"], 0);
  EXPECT_EQ(Export(db, {Selection::Kind::kCustomerCode, "C0"})["count"], 1) << "others stay";
  // A dry run by the erased id names nothing, so the row is gone by id as well as by e-mail.
  ASSERT_TRUE(eraser->Erase({Selection::Kind::kId, std::to_string(firstId)}, 0, true, ids, error));
  EXPECT_TRUE(ids.empty());
  if (fileBytes) {
    EXPECT_EQ(DistinctValuesIn(fileBytes()), "");
  }

  // Sent again, the card is a new registration, not a re-send of nothing.
  auto again = StoreCard(*store, P::kCustomerCode, resentCard, now());
  EXPECT_TRUE(again.stored);
  EXPECT_FALSE(again.resent);
  EXPECT_GT(again.id, secondId);
  // And an erase by id takes exactly that one.
  ASSERT_TRUE(
      eraser->Erase({Selection::Kind::kId, std::to_string(again.id)}, 0, false, ids, error));
  EXPECT_EQ(ids, std::vector<int64_t>{again.id});
  store->Stop();
}

}  // namespace testing_pc
