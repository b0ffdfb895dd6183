// The personal information form on screen: layout, defaults, the two pick
// lists, the confirmation line and the ZIP's upper-casing.

#include "card/record.h"
#include "forms/forms.h"
#include "kit/kit.h"
#include "support/form_screen.h"

namespace {

using namespace kit::key;
using plov::TheRecord;

// The window spans rows 5-23, columns 12-66; its interior starts at (6, 13).
constexpr testing_pc::WindowInterior kPersonalWindow{6, 13};

class PersonalInfoFormTest : public testing_pc::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    kit::FillArea(0, 0, 24, 79, 0xB0, 0x1B);
    fake.platform.clock.SetDate({1995, 7, 4});  // the PC's date: the purchase date's default
  }
  // Name and address up to the country field, which keeps "USA".
  void TypeNameAndAddress() {
    TypeText("john");
    Type({kTab});
    TypeText("smith");
    Type({kTab});
    TypeText("12 main st.");
    Type({kTab, kTab});
    TypeText("springfield");
    Type({kTab});
    TypeText("il62701ab");  // the state field is full after two letters
    Type({kTab, kTab});
  }
};

TEST_F(PersonalInfoFormTest, OpensWithItsLabelsDefaultsAndTheCursorInTheFirstName) {
  TheRecord().firstName.Set("Left over");
  TheRecord().address2.Set("Suite 4");
  AtPause([&] {
    // The purchase date is the PC's date.
    EXPECT_EQ(Picture({5, 12, 23, 66}), testing_pc::Rows(R"(
┌─────────────────────────────────────────────────────┐
│  Please provide the information below.  To move     │
│  between fields with the keyboard, press [TAB].     │
│                                                     │
│     First name      [                     ]         │
│     Last name       [                     ]         │
│     Address         [                     ]         │
│                     [Suite 4              ]         │
│     City            [                     ]         │
│     State           [  ]  ZIP  [          ]         │
│     Country         [USA            ]               │
│     Phone           (   )    -                      │
│     Online Service  [                     ]         │
│     E-Mail address  [                     ]         │
│                    @[                     ]         │
│     Age             [  ]                            │
│     Sex             [      ]                        │
│     Date Purchased  [07-04-95]                      │
└─────────────────────────────────────────────────────┘
)"));
    EXPECT_EQ(Attr(kPersonalWindow.R(0), kPersonalWindow.C(2)), 0x1E);
    EXPECT_EQ(Attr(kPersonalWindow.R(3), kPersonalWindow.C(22)), 0x71);
    EXPECT_EQ(Attr(kPersonalWindow.R(4), kPersonalWindow.C(22)), 0x1E);
    EXPECT_EQ(Attr(kPersonalWindow.R(3), kPersonalWindow.C(5)), 0x1B);
    EXPECT_EQ(CursorRow(), kPersonalWindow.R(3));
    EXPECT_EQ(CursorCol(), kPersonalWindow.C(22));
    EXPECT_EQ(Attr(6, 67), 0x07);   // shadow to the right
    EXPECT_EQ(Attr(24, 14), 0x07);  // and below
    Type({kCtrlEnter});
  });
  AtPause([&] { Type({kEnter}); });
  plov::PersonalInfoForm();
  EXPECT_TRUE(TheRecord().firstName.empty());
  EXPECT_EQ(TheRecord().address2.view(), "Suite 4");
  EXPECT_EQ(TheRecord().country.view(), "USA");
  EXPECT_EQ(TheRecord().purchaseDate.view(), "070495");
  EXPECT_EQ(kit::WindowDepth(), 0);
  EXPECT_EQ(Text(5, 12, 2), "\xB0\xB0");  // the window is gone
}

TEST_F(PersonalInfoFormTest, AWholeCardConfirmedAtOnce) {
  TypeNameAndAddress();
  TypeText("2175551234");  // full: on to the online-service list
  TypeText("c");
  TypeText("jo");
  Type({kTab});
  TypeText("example.com");
  Type({kTab});
  TypeText("42");  // full: on to the sex list
  Type({kEscape});
  Type({kTab});  // past the date: the form ends
  AtPause([&] {
    EXPECT_EQ(Text(6, 21, 37), "Is this information correct? [Y,N]  Y");
    EXPECT_EQ(Attr(6, 21), 0x74);
    EXPECT_EQ(Attr(6, 18), 0x74);
    EXPECT_EQ(CursorRow(), 6);
    EXPECT_EQ(CursorCol(), 57);  // on the final Y
    Type({kEnter});
  });
  plov::PersonalInfoForm();
  const plov::RegistrationRecord& r = TheRecord();
  EXPECT_EQ(r.firstName.view(), "John");
  EXPECT_EQ(r.lastName.view(), "Smith");
  EXPECT_EQ(r.address1.view(), "12 main st.");
  EXPECT_EQ(r.address2.view(), "");
  EXPECT_EQ(r.city.view(), "springfield");
  EXPECT_EQ(r.state.view(), "IL");
  EXPECT_EQ(r.zip.view(), "62701ab");  // as typed: confirmed without a repeat
  EXPECT_EQ(r.country.view(), "USA");
  EXPECT_EQ(r.phone.view(), "2175551234");
  EXPECT_EQ(r.onlineService.view(), "Compuserve");
  EXPECT_EQ(r.emailUser.view(), "jo");
  EXPECT_EQ(r.emailDomain.view(), "example.com");
  EXPECT_EQ(r.age.view(), "42");
  EXPECT_EQ(r.sex.view(), "Female");  // Escape in the sex list
  EXPECT_EQ(r.purchaseDate.view(), "070495");
}

TEST_F(PersonalInfoFormTest, EscapeOrNAtTheConfirmationShowsTheStoredValuesAgain) {
  TypeNameAndAddress();
  TypeText("555123");
  Type({kCtrlEnter});
  AtPause([&] { Type({kEscape}); });
  AtPause([&] {
    EXPECT_EQ(Text(kPersonalWindow.R(3), kPersonalWindow.C(22), 5), "John ");
    EXPECT_EQ(Text(kPersonalWindow.R(8), kPersonalWindow.C(33), 10),
              "62701AB   ");  // upper case once declared again
    EXPECT_EQ(Text(kPersonalWindow.R(10), kPersonalWindow.C(21), 14), "(555) 123-    ");
    EXPECT_EQ(CursorRow(), kPersonalWindow.R(3));
    Type({kCtrlEnter});
  });
  AtPause([&] { Type({'n'}); });
  AtPause([&] { Type({kCtrlEnter}); });
  AtPause([&] { Type({'y'}); });
  plov::PersonalInfoForm();
  EXPECT_EQ(TheRecord().zip.view(), "62701AB");
  EXPECT_EQ(TheRecord().phone.view(), "555123");
  EXPECT_EQ(TheRecord().firstName.view(), "John");
}

TEST_F(PersonalInfoFormTest, OnlineServiceListOpensInItsPlaceAndEscapeLeavesTheField) {
  TheRecord().onlineService.Set("Fidonet");
  for (int i = 0; i < 9; ++i) Type({kTab});  // to field 10
  AtPause([&] {
    EXPECT_EQ(Text(7, 39, 2), "\xDA\xC4");
    EXPECT_EQ(Attr(7, 39), 0x74);
    EXPECT_EQ(Text(16, 55, 1), "\xD9");
    EXPECT_EQ(Text(8, 40, 14), "America Online");
    EXPECT_EQ(Attr(8, 40), 0x34);
    EXPECT_EQ(Text(15, 40, 4), "None");
    EXPECT_EQ(Attr(15, 40), 0x74);
    EXPECT_FALSE(fake.pc.video.cursorVisible);
    Type({kEscape});
  });
  AtPause([&] {
    EXPECT_EQ(Text(kPersonalWindow.R(11), kPersonalWindow.C(22), 7), "Fidonet");
    EXPECT_EQ(CursorRow(), kPersonalWindow.R(12));  // moved on to the e-mail field
    EXPECT_TRUE(fake.pc.video.cursorVisible);
    Type({kShiftTab});  // back into the list field: the list again
  });
  AtPause([&] {
    EXPECT_EQ(Text(8, 40, 14), "America Online");
    Type({kDown, kDown, kEnter});
  });
  AtPause([&] {
    EXPECT_EQ(CursorRow(), kPersonalWindow.R(12));
    Type({kCtrlEnter, kEnter});
  });
  plov::PersonalInfoForm();
  EXPECT_EQ(TheRecord().onlineService.view(), "Delphi");
}

TEST_F(PersonalInfoFormTest, SexListStoresMaleWithTwoBlanks) {
  Type({kCtrlEnd, kShiftTab});  // the sex field
  AtPause([&] {
    EXPECT_EQ(Text(17, 39, 2), "\xDA\xC4");  // rows 17-20, columns 39-47
    EXPECT_EQ(Text(18, 40, 4), "Male");
    EXPECT_EQ(Text(19, 40, 6), "Female");
    Type({'m'});
  });
  AtPause([&] {
    EXPECT_EQ(Text(kPersonalWindow.R(15), kPersonalWindow.C(22), 6), "Male  ");
    EXPECT_EQ(CursorRow(), kPersonalWindow.R(16));
    Type({kCtrlEnter, kEnter});
  });
  plov::PersonalInfoForm();
  EXPECT_EQ(TheRecord().sex.view(), "Male  ");
}

TEST_F(PersonalInfoFormTest, TypingTheLastDigitOfTheDateEndsTheForm) {
  Type({kCtrlEnd});
  TypeText("a123456");  // the letter is refused
  AtPause([&] {
    EXPECT_EQ(Text(6, 21, 37), "Is this information correct? [Y,N]  Y");
    Type({'Y'});
  });
  plov::PersonalInfoForm();
  EXPECT_EQ(TheRecord().purchaseDate.view(), "123456");
}

TEST_F(PersonalInfoFormTest, AgeTakesDigitsOnly) {
  for (int i = 0; i < 9; ++i) Type({kTab});
  Type({kEscape, kTab, kTab});  // the online-service list, the two e-mail fields
  TypeText("a 4x2");            // full after two digits: on to the sex list
  TypeText("f");
  Type({kCtrlEnter, kEnter});
  plov::PersonalInfoForm();
  EXPECT_EQ(TheRecord().age.view(), "42");
  EXPECT_EQ(TheRecord().sex.view(), "Female");
}

}  // namespace
