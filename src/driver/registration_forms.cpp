/*
 * Runs the forms in order, repeating the required form until nothing required is missing, then
 * writes the data file.
 */
#include "card/card_data_file.h"
#include "driver/delivery.h"
#include "forms/forms.h"

namespace plov {

int RunRegistrationForms(const char* dataFilePath) {
  PersonalInfoForm();
  while (RequiredFieldsMissing()) RequiredInfoForm();
  ComputerInfoForm();
  GamePreferencesForm();
  PlatformsForm();
  return WriteCardDataFile(dataFilePath);
}

}  // namespace plov
