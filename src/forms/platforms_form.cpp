// The platforms form: eighteen check boxes for the computers and consoles
// the buyer owns, in three columns of six.

#include "card/record.h"
#include "forms/check_box.h"
#include "forms/form_window.h"
#include "forms/forms.h"
#include "forms/forms_state.h"
#include "kit/kit.h"

namespace plov {

namespace {

constexpr const char* kPlatformNames[kPlatformCount] = {
    "3DO",    "32-X", "Amiga",     "CD-32", "CD-i",   "CDTV",    "Game Gear", "Gameboy", "Genesis",
    "Jaguar", "Lynx", "Macintosh", "NES",   "Saturn", "Sega CD", "Sony PS-X", "SNES",    "Other",
};
// Label column of each column of six boxes.
constexpr int kPlatformLabelCols[3] = {3, 18, 36};

// Box i goes to row 3 + i % 6 in the column of i / 6, so index 11 lands at row 8 in column 18 as
// field 12. With no extra field, FormBegin gets kPlatformCount.
void DeclarePlatformFields() {
  constexpr auto& hooks = kCheckBoxHooks<MarkString::kPlatforms, kPlatformCount>;
  kit::FormBegin(kFieldAttr, kCurrentFieldAttr, kPlatformCount);
  for (int i = 0; i < kPlatformCount; ++i)
    DefineCheckBox(3 + i % 6, kPlatformLabelCols[i / 6], kPlatformNames[i],
                   TheForms().platformCells[static_cast<size_t>(i)], i + 1,
                   hooks[static_cast<size_t>(i)]);
}

}  // namespace

void PlatformsForm() {
  OpenFormWindow(6, 11, 52);
  // Cleared once, before the loop, so a rejected pass keeps the checked boxes.
  TheRecord().platforms.Blank();
  for (BoxCell& cell : TheForms().platformCells) cell = {'_', '\0'};
  WriteFormHeader("Please indicate the computer or game platforms",
                  "that you own.  Check all that apply.");
  do {
    DeclarePlatformFields();
    kit::FormKeySource(CheckBoxKeyFilter, nullptr);
    kit::FormRun(1);
  } while (ConfirmationLine() != 'Y');
  kit::CloseWindow();
}

}  // namespace plov
