// Whatever is typed into the personal information form, every record field
// stays within its width and the form can still be finished.

#include <cstring>

#include "card/record.h"
#include "forms/forms.h"
#include "kit/kit.h"
#include "support/form_screen.h"

namespace {

using namespace kit::key;

template <size_t W>
void ExpectWithin(const plov::FixedText<W>& f, const char* name) {
  EXPECT_LE(std::strlen(f.text), W) << name;
  EXPECT_EQ(f.text[W], '\0') << name;
}

using FormRobustnessTest = testing_pc::ScreenTest;

TEST_F(FormRobustnessTest, TenKilobytesOfRandomKeysIntoThePersonalForm) {
  const uint16_t otherKeys[] = {
      kInsert,   kHome,      kEnd,    kLeft,  kRight, kBackspace, kDelete,   kCtrlT, kCtrlBackspace,
      kCtrlLeft, kCtrlRight, kCtrlU,  kCtrlR, kCtrlY, kTab,       kShiftTab, kUp,    kDown,
      kCtrlHome, kCtrlEnd,   kEscape, kPgUp,  kF1,    0x1E00,     0x0000,    0x7800, kGreyUp,
      kPadEnter};
  uint32_t seed = 2024;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 10240; ++i) {
    uint32_t r = next();
    if (r % 10 == 0) {
      fake.platform.Type(otherKeys[next() % std::size(otherKeys)]);
    } else if (r % 97 == 1) {
      fake.platform.Type(kEnter);  // now and then an end and a confirmation
    } else {
      fake.platform.Type(static_cast<uint16_t>(32 + next() % 224));
    }
  }
  // A Y at a confirmation ends the form early: call it again until every
  // key has been read; when the keys run out in the middle, finish it.
  for (int i = 0; i < 3; ++i) AtPause([&] { Type({kEscape, kCtrlEnter, 'y'}); });
  int calls = 0;
  while (!fake.platform.scriptDone() && calls < 10000) {
    plov::PersonalInfoForm();
    ++calls;
  }
  EXPECT_TRUE(fake.platform.scriptDone());
  EXPECT_GT(calls, 1);

  const plov::RegistrationRecord& r = plov::TheRecord();
  ExpectWithin(r.firstName, "firstName");
  ExpectWithin(r.lastName, "lastName");
  ExpectWithin(r.address1, "address1");
  ExpectWithin(r.address2, "address2");
  ExpectWithin(r.city, "city");
  ExpectWithin(r.state, "state");
  ExpectWithin(r.zip, "zip");
  ExpectWithin(r.country, "country");
  ExpectWithin(r.phone, "phone");
  ExpectWithin(r.onlineService, "onlineService");
  ExpectWithin(r.emailUser, "emailUser");
  ExpectWithin(r.emailDomain, "emailDomain");
  ExpectWithin(r.age, "age");
  ExpectWithin(r.sex, "sex");
  ExpectWithin(r.purchaseDate, "purchaseDate");
  for (char c : r.phone.view()) EXPECT_TRUE(c >= '0' && c <= '9') << r.phone.view();
  for (char c : r.age.view()) EXPECT_TRUE(c >= '0' && c <= '9') << r.age.view();
  EXPECT_EQ(kit::WindowDepth(), 0);
}

}  // namespace
