#pragma once
// The survey's tallies over the registrations seen so far, kept up to date
// row by row, and the charts the page draws from them.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "plovrecv/store/registration_reader.h"
#include "plovrecv/web/dashboard_data.h"

namespace plovrecv {

// The names of the form's marks, in the order the card's mark strings hold
// them.
inline constexpr const char* kGameTypeNames[15] = {
    "Action",  "Strategy",   "Adventure", "Role-Playing", "Shooter",
    "Sports",  "Simulation", "Fighting",  "Fantasy",      "Other",
    "Mark 11", "Mark 12",    "Mark 13",   "Mark 14",      "Mark 15",
};
inline constexpr const char* kPlatformNames[20] = {
    "3DO",     "32-X",      "Amiga",  "CD-32", "CD-i",      "CDTV",    "Game Gear",
    "Gameboy", "Genesis",   "Jaguar", "Lynx",  "Macintosh", "NES",     "Saturn",
    "Sega CD", "Sony PS-X", "SNES",   "Other", "Mark 19",   "Mark 20",
};

class SurveyTally {
 public:
  SurveyTally();
  // Adds one row of the columns that TallyColumns() names, in that order.
  void Add(const QueryRow& row);
  int64_t lastId() const { return lastId_; }
  int64_t total() const { return total_; }
  void Fill(const std::string& today, DashboardStats& stats) const;

  static const char* TallyColumns();

 private:
  int64_t lastId_ = 0;
  int64_t total_ = 0;
  std::map<std::string, int64_t> days_;
  std::map<std::pair<int, int>, int64_t> ways_;
  std::array<int64_t, 15> gameTypes_{};
  std::array<int64_t, 20> platforms_{};
  std::map<std::string, int64_t> online_, cpu_, video_, sound_, region_;
  std::array<int64_t, 8> ageBands_{};
  std::array<int64_t, 3> sex_{};
  std::array<int64_t, 6> memory_{};
  std::array<std::array<int64_t, 3>, 4> equipment_{};  // windows, modem, CD-ROM, joystick
};

// A card's value without the blanks around it.
std::string TrimmedValue(std::string_view value);

// The UTC date of now, YYYY-MM-DD, and the date n days before a date.
std::string UtcToday();
std::string DaysBefore(const std::string& day, int n);

}  // namespace plovrecv
