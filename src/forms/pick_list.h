#pragma once
// The pop-up choice lists that stand in for typing in some fields.

#include <cstddef>
#include <cstring>

#include "card/fixed_text.h"
#include "card/record.h"
#include "forms/forms.h"

namespace plov {

struct PickItem {
  const char* text;
  char hotKey;
};

struct PickListPlace {
  int top, left, bottom, right;  // screen rectangle, frame included
  bool startOneLower;            // a Down arrow is pushed before the list runs
};

// Shows the list and returns the chosen tag (1, 2, ... in item order), or 0
// for Escape.
int RunPickList(const PickListPlace& place, const PickItem* items, int count);

// The end of every pick-list hook: the field shows the record field's text
// and a pushed Tab moves the form on to the next field.
void ShowChoiceAndMoveOn(const char* recordText);

// The yes/no list of the computer form; k is one more than the field's row.
template <int K, FixedText<3> RegistrationRecord::*Answer>
void PickYesNo() {
  static constexpr PickItem kItems[] = {{"Yes", 'Y'}, {"No", 'N'}};
  PickListPlace place{FormTopRow() + K - 3, 41, FormTopRow() + K, 47, false};
  int tag = RunPickList(place, kItems, 2);
  FixedText<3>& field = TheRecord().*Answer;
  field.Set(tag == 1 ? "Yes" : "No ");
  ShowChoiceAndMoveOn(field.c_str());
}

}  // namespace plov
