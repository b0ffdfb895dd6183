#pragma once
// The five data-entry forms of the registration card and what they share:
// the form window, the key sources, the confirmation line, the pick lists
// and the check boxes.

#include <cstdint>

namespace plov {

// Top screen row of the form opened last; the pick lists are placed from it.
int FormTopRow();

void PersonalInfoForm();
void RequiredInfoForm();
void ComputerInfoForm();
void GamePreferencesForm();
void PlatformsForm();

// Whether firstName, lastName, address1, city, state or zip is empty: while
// it is, the required-information form runs again.
bool RequiredFieldsMissing();

// Key sources: NextKey unchanged, and the check-box forms' filter.
uint16_t PlainKeySource();
uint16_t CheckBoxKeyFilter();

// Entry hooks that replace typing by a choice from a list.
void PickOnlineService();
void PickSex();
void PickVideoCard();
void PickGamesPurchased();

}  // namespace plov
