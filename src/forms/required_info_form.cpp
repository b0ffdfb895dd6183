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
  RegistrationRecord& r = TheRecord();
  const char* name = "!E!MMMMMMMMMMMMMMMMMMMMM";
  const char* any21 = "!E!*********************";
  OpenFormWindow(5, 10, 54);
  WriteFormHeader("The following information is necessary to process",
                  "your registration. Thank you for your help.");
  kit::FormBegin(kFieldAttr, kCurrentFieldAttr, 7);
  WriteLabel(3, 5, "First name      [                     ]");
  DefineField(3, 22, r.firstName.data(), name, 1);
  WriteLabel(4, 5, "Last name       [                     ]");
  DefineField(4, 22, r.lastName.data(), name, 2);
  WriteLabel(5, 5, "Address         [                     ]");
  DefineField(5, 22, r.address1.data(), any21, 3);
  WriteLabel(6, 5, "                [                     ]");
  DefineField(6, 22, r.address2.data(), any21, 4);
  WriteLabel(7, 5, "City            [                     ]");
  DefineField(7, 22, r.city.data(), name, 5);
  WriteLabel(8, 5, "State           [  ]  ZIP  [          ]");
  DefineField(8, 22, r.state.data(), "!E!UU", 6);
  DefineField(8, 33, r.zip.data(), "!E!XXXXXXXXXX", 7);
  UpperCaseZip();
  kit::FormKeySource(PlainKeySource, nullptr);
  kit::FormRun(1);
  kit::CloseWindow();
}

}  // namespace plov
