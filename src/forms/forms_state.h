#pragma once
// The forms' working state between one call and the next: where the form
// opened last stands, whether the box being edited was checked when the
// cursor entered it, and the check boxes' display cells. One process-wide
// instance, reached through pc::Scoped<FormsState> (see pc/scoped.h).

#include <array>

#include "card/record.h"
#include "forms/check_box.h"

namespace plov {

struct FormsState {
  int topRow = 0;  // top screen row of the form opened last
  bool boxWasChecked = false;
  std::array<BoxCell, kGameTypeCount> gameTypeCells{};
  std::array<BoxCell, kPlatformCount> platformCells{};
};

FormsState& TheForms();

}  // namespace plov
