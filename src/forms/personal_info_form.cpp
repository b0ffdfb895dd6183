// The personal information form: name, address, telephone, online service,
// e-mail, age, sex and date of purchase.

#include "card/record.h"
#include "forms/form_window.h"
#include "forms/forms.h"
#include "kit/kit.h"
#include "pc/pc.h"

namespace plov {

namespace {

// Puts today's date in as the purchase date, empties the name, address1, city, state, ZIP, phone,
// age and sex fields and sets the country to USA; address2, the online service and the e-mail
// fields are left as they are.
void PutInPersonalDefaults() {
  RegistrationRecord& r = TheRecord();
  const pc::DosDate date = pc::ThePc().GetDate();
  // Six characters and a terminator, matching the six digit places of the date field's picture.
  char today[7];
  FormatPurchaseDate(date.year, date.month, date.day, today);
  r.purchaseDate.Set(today);
  r.firstName.Clear();
  r.lastName.Clear();
  r.address1.Clear();
  r.city.Clear();
  r.state.Clear();
  r.zip.Clear();
  r.phone.Clear();
  r.age.Clear();
  r.sex.Clear();
  r.country.Set("USA");
}

void DeclarePersonalFields() {
  RegistrationRecord& r = TheRecord();
  const char* any21 = kAny21Picture;
  // The field count given here, 15, is the highest field number declared below.
  kit::FormBegin(kFieldAttr, kCurrentFieldAttr, 15);
  DeclareNameAndAddressFields(any21);
  WriteLabel(9, 5, "Country         [               ]");
  DefineField(9, 22, r.country.data(), "!E!AAAAAAAAAAAAAAA", 8);
  WriteLabel(10, 5, "Phone");
  DefineField(10, 21, r.phone.data(), "!E!'('###') '###'-'####", 9);
  WriteLabel(11, 5, "Online Service  [                     ]");
  DefineField(11, 22, r.onlineService.data(), any21, 10);
  kit::FieldHooks(PickOnlineService, nullptr);
  WriteLabel(12, 5, "E-Mail address  [                     ]");
  DefineField(12, 22, r.emailUser.data(), any21, 11);
  WriteLabel(13, 5, "               @[                     ]");
  DefineField(13, 22, r.emailDomain.data(), any21, 12);
  WriteLabel(14, 5, "Age             [  ]");
  DefineField(14, 22, r.age.data(), "!E!##", 13);
  WriteLabel(15, 5, "Sex             [      ]");
  // Unlike the other fields its picture has no "!E!" prefix; PickSex fills it with "Male  " or
  // "Female", padded to the six places.
  DefineField(15, 22, r.sex.data(), "AAAAAA", 14);
  kit::FieldHooks(PickSex, nullptr);
  WriteLabel(16, 5, "Date Purchased  [        ]");
  DefineField(16, 22, r.purchaseDate.data(), "!E!##'-'##'-'##", 15);
}

}  // namespace

void PersonalInfoForm() {
  OpenFormWindow(5, 18, 54);
  // Defaults go in once, before the loop, so a rejected pass keeps what was typed.
  PutInPersonalDefaults();
  WriteFormHeader("Please provide the information below.  To move",
                  "between fields with the keyboard, press [TAB].");
  do {
    DeclarePersonalFields();
    kit::FormKeySource(PlainKeySource, nullptr);
    kit::FormRun(1);
  } while (ConfirmationLine() != 'Y');
  kit::CloseWindow();
}

}  // namespace plov
