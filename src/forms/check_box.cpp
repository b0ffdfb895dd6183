/*
 * Keeps each check box's display cell and its record mark in step. Entering a box remembers its
 * mark and shows it. Leaving toggles the mark only when the cell holds the blank that Space
 * leaves. The key filter folds key variants into the few keys a box answers to and returns 0 for
 * every other key.
 */
#include "forms/check_box.h"

#include <string>

#include "forms/form_window.h"
#include "forms/forms.h"
#include "forms/forms_state.h"

namespace plov {

char* MarkText(MarkString marks) {
  RegistrationRecord& r = TheRecord();
  return marks == MarkString::kGameTypes ? r.gameTypes.data() : r.platforms.data();
}

void CheckBoxEnterAt(char* marks, int index) {
  TheForms().boxWasChecked = marks[index] == 'X';
  char* shown = kit::CurrentFieldText();
  shown[0] = TheForms().boxWasChecked ? 'X' : '_';
  shown[1] = '\0';
}

void CheckBoxLeaveAt(char* marks, int index) {
  char* shown = kit::CurrentFieldText();
  // Tab, Enter and the arrows leave the shown character as it was, so only Space toggles. The
  // remembered state, not the cell, decides the new mark.
  if (shown[0] != ' ') return;  // left without Space: nothing changes
  if (TheForms().boxWasChecked) {
    marks[index] = ' ';
    shown[0] = '_';
  } else {
    marks[index] = 'X';
    shown[0] = 'X';
  }
  shown[1] = '\0';
}

void DefineCheckBox(int row, int labelCol, const char* name, BoxCell& cell, int number,
                    const CheckBoxHooks& hooks) {
  std::string label = "[ ] ";
  label += name;
  WriteLabel(row, labelCol, label.c_str());
  // The field sits one column right of the label's start, inside the brackets.
  DefineField(row, labelCol + 1, cell.data(), "!E!*", number);
  kit::FieldHooks(hooks.enter, hooks.leave);
}

uint16_t CheckBoxKeyFilter() {
  uint16_t code = kit::NextKey();
  switch (code) {
    case kit::key::kBackspace:
    case kit::key::kSpace:
      return kit::key::kSpace;
    case kit::key::kTab:
      return kit::key::kTab;
    case kit::key::kEnter:
    case kit::key::kPadEnter:
      return kit::key::kEnter;
    case kit::key::kUp:
    case kit::key::kGreyUp:
      return kit::key::kUp;
    case kit::key::kDown:
    case kit::key::kGreyDown:
      return kit::key::kDown;
    default:
      return 0;
  }
}

}  // namespace plov
