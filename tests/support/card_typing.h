#pragma once
// Fills a whole registration card in the real card running in a terminal,
// as a buyer would type it, from the first form to the method choice.

#include <string>

#include "support/tmux_session.h"

namespace testing_pc {

// Types the card up to the method choice and returns once its buttons are
// up (keys sent before then may be dropped); false with the reason when a
// screen did not come.
bool TypeCompleteCard(const TmuxSession& tmux, std::string* failure);

// The card data file the typed card must give (one line, CR LF), for the
// purchase date the form preset (MMDDYY).
std::string ExpectedCardData(const std::string& purchaseDate);

// Today's date as the personal form presets it.
std::string TodayMMDDYY();

}  // namespace testing_pc
