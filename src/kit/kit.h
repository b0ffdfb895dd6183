#pragma once
// The text-window kit: windows with frames, shadows and titles over the
// virtual PC's 80 x 25 screen, a key queue, bar and list menus, and entry
// forms with picture strings. Coordinates are screen rows and columns for
// rectangles and interior-relative inside the current window; attributes are
// PC text attributes; keys are BIOS codes (scan code x 256 + character).
//
// Results follow the kit's habits: small integers, 0 for success unless an
// operation says otherwise; the program rarely looks at them.

#include <cstdint>

#include "pc/key_codes.h"

namespace kit {

// Centring flags of OpenWindow.
inline constexpr int kCentreHorizontal = 1;
inline constexpr int kCentreVertical = 2;

// Menu kinds of MenuEnd.
inline constexpr int kMenuBar = 1;
inline constexpr int kMenuList = 2;

// Field options of FieldDefine (the two the program uses).
inline constexpr unsigned kFieldLeftJustify = 0x0200;
inline constexpr unsigned kFieldCutTrailing = 0x0800;

// Key codes the kit and the program act on: the BIOS codes of the PC.
namespace key = pc::key;

using Hook = void (*)();
using KeySource = uint16_t (*)();

// Start and screen. TcxlInit returns 0, or -1 when the display cannot be
// started (the reason is on standard error); TcxlExit gives the display back.
int TcxlInit();
void TcxlExit();
int SaveScreen();
void RestoreScreen(int handle);
void SetScreenLines(int lines);
void FillArea(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr);

// Windows.
int OpenWindow(int centre, int top, int left, int bottom, int right, int frameStyle,
               uint8_t frameAttr, uint8_t textAttr);
void SetShadow(bool on, uint8_t attr);
void SetWindowTitle(const char* text, int position, uint8_t attr);
void PrintAt(int row, int col, uint8_t attr, const char* text);
void MoveCursor(int row, int col);
void PutChar(char ch);
void CloseWindow();
void HideCursor();
void ShowCursor();

// Keys and mouse.
void FlushKeys();
void PushKey(uint16_t code);
uint16_t NextKey();
bool KeyReady();
void MoveMouse(int row, int col);

// Menus. A menu opens its own window at a screen rectangle and holds up to
// itemCount items; MenuEnd says how it looks and which item is lit first.
struct MenuBox {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  int frameStyle = 0;
  uint8_t frameAttr = 0;
  uint8_t textAttr = 0;
  int itemCount = 0;
};
// An item is its label in itemAttr with the first occurrence of its hot-key
// character in hotKeyAttr; the lit item is drawn in barAttr. No item is ever
// disabled, so there is no attribute for one.
struct MenuLook {
  int initialTag = 1;
  int kind = kMenuBar;
  uint8_t itemAttr = 0;
  uint8_t hotKeyAttr = 0;
  uint8_t barAttr = 0;
};
void MenuBegin(const MenuBox& box);
void MenuItem(int row, int col, const char* label, char hotKey, int tag);
void MenuItemHooks(Hook highlight, Hook leave);
void MenuEnd(const MenuLook& look);
int MenuRun();

// Entry forms. A field's display and editing always start from its buffer's
// text.
struct FieldSpec {
  int row = 0;
  int col = 0;
  char* buffer = nullptr;
  const char* picture = "";
  unsigned options = 0;
  int number = 0;
};
void FormBegin(uint8_t fieldAttr, uint8_t currentAttr, int fieldCount);
void FieldDefine(const FieldSpec& field);
void FieldHooks(Hook entry, Hook exit);
void FormKeySource(KeySource source, uint16_t* endKey);
int FormRun(int startField);
char* CurrentFieldText();
char AskYesNo(char defaultLetter);
void PrintCentred(const char* text);

}  // namespace kit
