// The required-information form and the test that brings it back.

#include "card/record.h"
#include "forms/forms.h"
#include "kit/kit.h"
#include "support/form_screen.h"

namespace {

using namespace kit::key;
using plov::TheRecord;

// The window spans rows 5-15, columns 12-66; its interior starts at (6, 13).
constexpr testing_pc::WindowInterior kRequiredWindow{6, 13};

// Fills the six fields the tests treat as required. The second address line and the country are
// not touched.
void FillRequired() {
  plov::RegistrationRecord& r = TheRecord();
  r.firstName.Set("Ann");
  r.lastName.Set("Lee");
  r.address1.Set("1 Elm");
  r.city.Set("Salem");
  r.state.Set("OR");
  r.zip.Set("97301");
}

using RequiredInfoFormTest = testing_pc::ScreenTest;

TEST_F(RequiredInfoFormTest, AnyEmptyRequiredFieldCallsForTheForm) {
  FillRequired();
  // With all six filled, nothing is missing even when the optional fields are then cleared.
  EXPECT_FALSE(plov::RequiredFieldsMissing());
  TheRecord().address2.Clear();
  TheRecord().country.Clear();
  EXPECT_FALSE(plov::RequiredFieldsMissing());
  using Field = plov::FixedText<21> plov::RegistrationRecord::*;
  for (Field f : {&plov::RegistrationRecord::firstName, &plov::RegistrationRecord::lastName,
                  &plov::RegistrationRecord::address1, &plov::RegistrationRecord::city}) {
    // Refilling each round leaves exactly one field empty per check.
    FillRequired();
    (TheRecord().*f).Clear();
    EXPECT_TRUE(plov::RequiredFieldsMissing());
  }
  FillRequired();
  TheRecord().state.Clear();
  EXPECT_TRUE(plov::RequiredFieldsMissing());
  FillRequired();
  TheRecord().zip.Clear();
  EXPECT_TRUE(plov::RequiredFieldsMissing());
}

TEST_F(RequiredInfoFormTest, ShowsWhatTheRecordHoldsWithTheZipInUpperCase) {
  FillRequired();
  TheRecord().firstName.Clear();
  // The zip is set in lower case; the check below shows it displayed in upper case, and it is then
  // stored that way.
  TheRecord().zip.Set("k1a0b1");
  AtPause([&] {
    EXPECT_EQ(Text(5, 12, 2), "\xDA\xC4");
    EXPECT_EQ(Text(15, 12, 1), "\xC0");
    EXPECT_EQ(Text(kRequiredWindow.R(0), kRequiredWindow.C(2), 49),
              "The following information is necessary to process");
    EXPECT_EQ(Text(kRequiredWindow.R(1), kRequiredWindow.C(2), 43),
              "your registration. Thank you for your help.");
    EXPECT_EQ(Text(kRequiredWindow.R(4), kRequiredWindow.C(5), 39),
              "Last name       [Lee                  ]");
    EXPECT_EQ(Text(kRequiredWindow.R(8), kRequiredWindow.C(5), 39),
              "State           [OR]  ZIP  [K1A0B1    ]");
    EXPECT_EQ(CursorRow(), kRequiredWindow.R(3));
    EXPECT_EQ(CursorCol(), kRequiredWindow.C(22));
    // Seven Enters walk through the seven fields, from the first name to the zip, and end the form
    // without typing anything.
    Type({kEnter, kEnter, kEnter, kEnter, kEnter, kEnter, kEnter});
  });
  plov::RequiredInfoForm();
  EXPECT_EQ(TheRecord().zip.view(), "K1A0B1");
  EXPECT_EQ(TheRecord().lastName.view(), "Lee");
  EXPECT_TRUE(plov::RequiredFieldsMissing());  // Enter through everything: still no first name
  EXPECT_EQ(kit::WindowDepth(), 0);
}

TEST_F(RequiredInfoFormTest, BlanksAloneStoreNothingAndLeadingBlanksGo) {
  FillRequired();
  // Three blanks typed into the first name store nothing. In "  lee", the leading blanks are
  // dropped and the first letter is capitalised.
  TypeText("   ");
  Type({kTab});
  TypeText("  lee");
  Type({kCtrlEnter});
  plov::RequiredInfoForm();
  EXPECT_EQ(TheRecord().firstName.view(), "");
  EXPECT_EQ(TheRecord().lastName.view(), "Lee");
  EXPECT_TRUE(plov::RequiredFieldsMissing());
}

TEST_F(RequiredInfoFormTest, PunctuationInAnEditedCityHoldsTheCursorUntilRemoved) {
  FillRequired();
  TheRecord().city.Set("St. Paul");
  // Four Tabs pass the first name, the last name and both address lines to reach the city.
  Type({kTab, kTab, kTab, kTab});  // to the city, untouched so far
  AtPause([&] {
    EXPECT_EQ(Text(kRequiredWindow.R(7), kRequiredWindow.C(22), 8), "St. Paul");
    // Adding 's' makes the city an edited field. Its full stop then keeps Tab, and below also
    // Ctrl+Enter, from leaving, with the cursor placed on the full stop at offset 2.
    Type({kEnd});
    TypeText("s");
    Type({kTab});
  });
  AtPause([&] {
    EXPECT_EQ(CursorRow(), kRequiredWindow.R(7));
    EXPECT_EQ(CursorCol(), kRequiredWindow.C(24));  // on the full stop
    Type({kCtrlEnter});
  });
  AtPause([&] {
    EXPECT_EQ(CursorCol(), kRequiredWindow.C(24));
    // Once Delete removes the full stop, Ctrl+Enter ends the form and "St Pauls" is stored.
    Type({kDelete, kCtrlEnter});
  });
  plov::RequiredInfoForm();
  EXPECT_EQ(TheRecord().city.view(), "St Pauls");
}

TEST_F(RequiredInfoFormTest, ComesBackUntilEveryRequiredFieldHoldsText) {
  // All the keys are queued in advance. The personal form reads this pair, the first required run
  // reads the seven Enters, and the second run reads the rest.
  Type({kCtrlEnter, kEnter});                  // the personal form, confirmed empty
  for (int i = 0; i < 7; ++i) Type({kEnter});  // first run: nothing typed
  TypeText("ann");
  Type({kTab});
  TypeText("lee");
  Type({kTab});
  TypeText("1 Elm");
  Type({kTab, kTab});
  TypeText("salem");
  Type({kTab});
  // The state field is full after two letters, so the digits go into the zip, and Enter there ends
  // the form.
  TypeText("or97301");
  Type({kEnter});
  plov::PersonalInfoForm();
  int runs = 0;
  // The cap of 5 stops the loop if the form never gets every field filled.
  while (plov::RequiredFieldsMissing() && runs < 5) {
    plov::RequiredInfoForm();
    ++runs;
  }
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(TheRecord().city.view(), "Salem");
  EXPECT_EQ(TheRecord().state.view(), "OR");
  EXPECT_EQ(TheRecord().zip.view(), "97301");
  // The country comes from the personal form's default, since neither form typed one.
  EXPECT_EQ(TheRecord().country.view(), "USA");
}

}  // namespace
