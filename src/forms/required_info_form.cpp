// The required-information form: the name and address fields again, shown
// while any of them is still empty.

#include "card/record.h"
#include "forms/form_window.h"
#include "forms/forms.h"
#include "kit/kit.h"

namespace plov {

bool RequiredFieldsMissing() {
  const RegistrationRecord& r = TheRecord();
  return r.firstName.empty() || r.lastName.empty() || r.address1.empty() || r.city.empty() ||
         r.state.empty() || r.zip.empty();
}

void RequiredInfoForm() {
  OpenFormWindow(5, 10, 54);
  WriteFormHeader("The following information is necessary to process",
                  "your registration. Thank you for your help.");
  kit::FormBegin(kFieldAttr, kCurrentFieldAttr, 7);
  DeclareNameAndAddressFields(kNamePicture);
  kit::FormKeySource(PlainKeySource, nullptr);
  kit::FormRun(1);
  kit::CloseWindow();
}

}  // namespace plov
