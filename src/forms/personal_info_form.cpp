// The personal information form: name, address, telephone, online service,
// e-mail, age, sex and date of purchase.

#include <cctype>
#include <ctime>

#include "card/record.h"
#include "forms/form_window.h"
#include "forms/forms.h"
#include "kit/kit.h"

namespace plov {

namespace {

void PutInPersonalDefaults() {
  RegistrationRecord& r = TheRecord();
  std::time_t now = std::time(nullptr);
  std::tm local = *std::localtime(&now);
  char today[7];
  FormatPurchaseDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, today);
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
  const char* name = "!E!MMMMMMMMMMMMMMMMMMMMM";
  const char* any21 = "!E!*********************";
  kit::FormBegin(kFieldAttr, kCurrentFieldAttr, 15);
  WriteLabel(3, 5, "First name      [                     ]");
  DefineField(3, 22, r.firstName.data(), name, 1);
  WriteLabel(4, 5, "Last name       [                     ]");
  DefineField(4, 22, r.lastName.data(), name, 2);
  WriteLabel(5, 5, "Address         [                     ]");
  DefineField(5, 22, r.address1.data(), any21, 3);
  WriteLabel(6, 5, "                [                     ]");
  DefineField(6, 22, r.address2.data(), any21, 4);
  WriteLabel(7, 5, "City            [                     ]");
  DefineField(7, 22, r.city.data(), any21, 5);
  WriteLabel(8, 5, "State           [  ]  ZIP  [          ]");
  DefineField(8, 22, r.state.data(), "!E!UU", 6);
  DefineField(8, 33, r.zip.data(), "!E!XXXXXXXXXX", 7);
  UpperCaseZip();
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
  DefineField(15, 22, r.sex.data(), "AAAAAA", 14);
  kit::FieldHooks(PickSex, nullptr);
  WriteLabel(16, 5, "Date Purchased  [        ]");
  DefineField(16, 22, r.purchaseDate.data(), "!E!##'-'##'-'##", 15);
}

}  // namespace

void UpperCaseZip() {
  for (char* p = TheRecord().zip.data(); *p != '\0'; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

void PersonalInfoForm() {
  OpenFormWindow(5, 18, 54);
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
