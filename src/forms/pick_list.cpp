// Pick lists: a vertical menu opened by a field's entry hook. The choice is
// written straight into the record, the field shows it, and a pushed Tab
// moves the form on, so the cursor never waits in such a field.

#include "forms/pick_list.h"

#include "kit/kit.h"

namespace plov {

namespace {

constexpr unsigned char kListFrameAttr = 0x74;
constexpr unsigned char kListTextAttr = 0x7E;
constexpr unsigned char kListItemAttr = 0x74;
constexpr unsigned char kListBarAttr = 0x34;

}  // namespace

int RunPickList(const PickListPlace& place, const PickItem* items, int count) {
  kit::MenuBegin({.top = place.top,
                  .left = place.left,
                  .bottom = place.bottom,
                  .right = place.right,
                  .frameStyle = 0,
                  .frameAttr = kListFrameAttr,
                  .textAttr = kListTextAttr,
                  .itemCount = count});
  for (int i = 0; i < count; ++i) kit::MenuItem(i, 0, items[i].text, items[i].hotKey, i + 1);
  kit::MenuEnd({.initialTag = 1,
                .kind = kit::kMenuList,
                .itemAttr = kListItemAttr,
                .hotKeyAttr = kListItemAttr,
                .barAttr = kListBarAttr});
  kit::HideCursor();
  if (place.startOneLower) kit::PushKey(kit::key::kDown);
  return kit::MenuRun();
}

void ShowChoiceAndMoveOn(const char* recordText) {
  // The record field and the form field have the same width, so the text
  // always fits the field's text.
  char* shown = kit::CurrentFieldText();
  std::memcpy(shown, recordText, std::strlen(recordText) + 1);
  kit::ShowCursor();
  kit::PushKey(kit::key::kTab);
}

void PickOnlineService() {
  static constexpr PickItem kItems[] = {
      {"America Online", 'A'}, {"Compuserve", 'C'}, {"Delphi", 'D'},   {"eWorld", 'E'},
      {"GEnie", 'G'},          {"Prodigy", 'P'},    {"Internet", 'I'}, {"None", 'N'},
  };
  PickListPlace place{FormTopRow() + 2, 39, FormTopRow() + 11, 55, false};
  int tag = RunPickList(place, kItems, 8);
  FixedText<21>& field = TheRecord().onlineService;
  if (tag >= 1 && tag <= 8) field.Set(kItems[tag - 1].text);
  ShowChoiceAndMoveOn(field.c_str());
}

void PickSex() {
  static constexpr PickItem kItems[] = {{"Male", 'M'}, {"Female", 'F'}};
  PickListPlace place{FormTopRow() + 15 - 3, 39, FormTopRow() + 15, 47, false};
  int tag = RunPickList(place, kItems, 2);
  FixedText<6>& field = TheRecord().sex;
  field.Set(tag == 1 ? "Male  " : "Female");
  ShowChoiceAndMoveOn(field.c_str());
}

void PickVideoCard() {
  static constexpr PickItem kItems[] = {{"SVGA", 'S'}, {"VGA", 'V'}, {"Unknown", 'U'}};
  PickListPlace place{FormTopRow() + 2, 37 + 8, FormTopRow() + 6, 37 + 16, false};
  int tag = RunPickList(place, kItems, 3);
  FixedText<7>& field = TheRecord().videoCard;
  if (tag >= 1 && tag <= 3) field.Set(kItems[tag - 1].text);
  ShowChoiceAndMoveOn(field.c_str());
}

void PickGamesPurchased() {
  static constexpr PickItem kItems[] = {
      {"     0", '0'}, {"     1", '1'}, {"     2", '2'}, {"     3", '3'}, {"more than 3", 'M'},
  };
  static constexpr const char* kStored[] = {"0", "1", "2", "3", ">3"};
  PickListPlace place{FormTopRow() + 3, 38 + 14, FormTopRow() + 9, 38 + 26, true};
  int tag = RunPickList(place, kItems, 5);
  FixedText<2>& field = TheRecord().gamesPurchased;
  if (tag >= 1 && tag <= 5) field.Set(kStored[tag - 1]);
  ShowChoiceAndMoveOn(field.c_str());
}

}  // namespace plov
