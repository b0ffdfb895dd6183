// The game preferences form: ten check boxes for the favourite types of
// games and a list for the number of games bought in the last month.

#include "card/record.h"
#include "forms/check_box.h"
#include "forms/form_window.h"
#include "forms/forms.h"
#include "forms/forms_state.h"
#include "kit/kit.h"

namespace plov {

namespace {

constexpr const char* kGameTypeNames[kGameTypeCount] = {
    "Action", "Strategy",   "Adventure", "Role-Playing", "Shooter",
    "Sports", "Simulation", "Fighting",  "Fantasy",      "Other",
};

// Lays the ten boxes out in two columns of five: index i goes to row 3 + i % 5, the first five at
// column 5 and the rest at 25, so index 6 lands at row 4, column 25. Box i gets field number i + 1
// and the hook for its own index; the purchase count is field 11.
void DeclareGamePreferenceFields() {
  constexpr auto& hooks = kCheckBoxHooks<MarkString::kGameTypes, kGameTypeCount>;
  kit::FormBegin(kFieldAttr, kCurrentFieldAttr, kGameTypeCount + 1);
  for (int i = 0; i < kGameTypeCount; ++i) {
    int row = 3 + i % 5;
    int labelCol = i < 5 ? 5 : 25;
    DefineCheckBox(row, labelCol, kGameTypeNames[i],
                   TheForms().gameTypeCells[static_cast<size_t>(i)], i + 1,
                   hooks[static_cast<size_t>(i)]);
  }
  WriteLabel(9, 3, "Games purchased in the last month [  ]");
  DefineField(9, 38, TheRecord().gamesPurchased.data(), "!E!**", kGameTypeCount + 1);
  kit::FieldHooks(PickGamesPurchased, nullptr);
}

}  // namespace

void GamePreferencesForm() {
  OpenFormWindow(6, 12, 46);
  // Marks and display cells are cleared once, before the loop, so a rejected pass keeps the boxes
  // already checked.
  TheRecord().gameTypes.Blank();
  for (BoxCell& cell : TheForms().gameTypeCells) cell = {'_', '\0'};
  WriteFormHeader("What are your favorite types of games?",
                  "Use the space bar to check all that apply.");
  do {
    DeclareGamePreferenceFields();
    kit::FormKeySource(CheckBoxKeyFilter, nullptr);
    kit::FormRun(1);
  } while (ConfirmationLine() != 'Y');
  kit::CloseWindow();
}

}  // namespace plov
