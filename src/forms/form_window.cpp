/*
 * Builds the parts every form shares on top of the kit window and field calls: a centred, shadowed
 * window whose top row is stored in the process-wide FormsState, header and label lines, fields
 * declared with the common options, and a separate Y/N confirmation window. A form opens its
 * window, writes its header, then declares labels and fields between kit::FormBegin and FormRun.
 * The pick lists later read FormTopRow to place themselves beside those fields.
 */
#include "forms/form_window.h"

#include <cctype>

#include "card/record.h"
#include "forms/forms.h"
#include "forms/forms_state.h"
#include "kit/kit.h"
#include "pc/scoped_impl.h"

namespace plov {

FormsState& TheForms() {
  return pc::Scoped<FormsState>::Current();
}

int FormTopRow() {
  return TheForms().topRow;
}

void OpenFormWindow(int top, int height, int width) {
  // Centres on an 80-column screen: a width of 50 gives left 15 and right 65.
  int left = 40 - width / 2;
  kit::OpenWindow(kit::kCentreHorizontal, top, left, top + height, left + width, 0, kFormTextAttr,
                  kFormTextAttr);
  // Must be set before any field hook runs, since the pick lists place their menus from
  // FormTopRow.
  TheForms().topRow = top;
  kit::SetShadow(true, 7);
}

void WriteFormHeader(const char* line0, const char* line1) {
  kit::PrintAt(0, 2, kFormHeaderAttr, line0);
  kit::PrintAt(1, 2, kFormHeaderAttr, line1);
}

void WriteLabel(int row, int labelCol, const char* label) {
  kit::PrintAt(row, labelCol, kFormTextAttr, label);
}

void DefineField(int row, int col, char* buffer, const char* picture, int number) {
  kit::FieldDefine({.row = row,
                    .col = col,
                    .buffer = buffer,
                    .picture = picture,
                    .options = kFormFieldOptions,
                    .number = number});
}

char ConfirmationLine() {
  kit::OpenWindow(kit::kCentreHorizontal, 5, 20, 7, 64, 0, 0x74, 0x74);
  kit::SetShadow(true, 7);
  // The trailing backspace puts the cursor back over the default Y.
  kit::PrintCentred("Is this information correct? [Y,N]  Y\b");
  kit::FlushKeys();
  char answer = kit::AskYesNo('Y');
  kit::CloseWindow();
  return answer;
}

uint16_t PlainKeySource() {
  return kit::NextKey();
}

void DeclareNameAndAddressFields(const char* cityPicture) {
  RegistrationRecord& r = TheRecord();
  WriteLabel(3, 5, "First name      [                     ]");
  DefineField(3, 22, r.firstName.data(), kNamePicture, 1);
  WriteLabel(4, 5, "Last name       [                     ]");
  DefineField(4, 22, r.lastName.data(), kNamePicture, 2);
  WriteLabel(5, 5, "Address         [                     ]");
  DefineField(5, 22, r.address1.data(), kAny21Picture, 3);
  WriteLabel(6, 5, "                [                     ]");
  DefineField(6, 22, r.address2.data(), kAny21Picture, 4);
  WriteLabel(7, 5, "City            [                     ]");
  DefineField(7, 22, r.city.data(), cityPicture, 5);
  WriteLabel(8, 5, "State           [  ]  ZIP  [          ]");
  DefineField(8, 22, r.state.data(), "!E!UU", 6);
  DefineField(8, 33, r.zip.data(), "!E!XXXXXXXXXX", 7);
  UpperCaseZip();
}

void UpperCaseZip() {
  for (char* p = TheRecord().zip.data(); *p != '\0'; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

}  // namespace plov

template class pc::Scoped<plov::FormsState>;
