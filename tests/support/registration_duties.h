#pragma once
// One person's cards among other people's, stored through the receiver's own
// store, and the checks that an access export hands all of that person's data
// over and that an erase leaves none of it behind, on either engine.

#include <functional>
#include <string>
#include <vector>

#include "plovrecv/store/registration_store.h"

namespace testing_pc {

// Values no other card holds, to look for in exports, files and logs. The
// first name has a byte above 0x7F (CP437 0x89, "ë").
struct DistinctPerson {
  static constexpr const char* kCustomerCode = "ZQ7";
  static constexpr const char* kFirstNameCp437 = "Zo\x89Quillfeather";
  static constexpr const char* kFirstNameUtf8 = "Zo\xC3\xABQuillfeather";
  static constexpr const char* kLastName = "Thrumblewick";
  static constexpr const char* kStreet = "77 Vellichor Lane";
  static constexpr const char* kPhone = "9195550177";
  static constexpr const char* kEmailUser = "zq.thrumblewick";
  static constexpr const char* kEmailDomain = "example.org";
};

// The person's card data file; product tells two of their cards apart.
std::string DistinctCard(const std::string& product = "SKYRIFT");

// Every distinctive value of the person, as text and as the card's bytes.
const std::vector<std::string>& DistinctValues();

// The distinctive values found in text, in brackets; "" when none is.
std::string DistinctValuesIn(const std::string& text);

// Stores one registration and waits for the answer.
plovrecv::StoreOutcome StoreCard(plovrecv::RegistrationStore& store, const std::string& code,
                                 const std::string& file, const std::string& receivedAt);

// The whole round on db: other people's cards, the person's two cards (one
// sent twice), the access export by e-mail and by customer code, a dry run,
// the erase, and the card sent again afterwards. fileBytes, when given,
// returns the database's files as they lie on disk, which must hold the
// person's values before the erase and none after it.
void CheckAccessExportAndErase(const std::string& db,
                               const std::function<std::string()>& fileBytes);

}  // namespace testing_pc
