#include "forms/form_window.h"

#include "forms/forms.h"
#include "kit/kit.h"

namespace plov {

int formTopRow = 0;

void OpenFormWindow(int top, int height, int width) {
  int left = 40 - width / 2;
  kit::OpenWindow(kit::kCentreHorizontal, top, left, top + height, left + width, 0, kFormTextAttr,
                  kFormTextAttr);
  formTopRow = top;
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
  kit::FieldDefine(row, col, buffer, picture, kFormFieldOptions, number, kStartFromBuffer);
}

char ConfirmationLine() {
  kit::OpenWindow(kit::kCentreHorizontal, 5, 20, 7, 64, 0, 0x74, 0x74);
  kit::SetShadow(true, 7);
  kit::PrintCentred("Is this information correct? [Y,N]  Y\b");
  kit::FlushKeys();
  char answer = kit::AskYesNo('Y');
  kit::CloseWindow();
  return answer;
}

uint16_t PlainKeySource() {
  return kit::NextKey();
}

}  // namespace plov
