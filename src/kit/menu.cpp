// Bar and list menus. A menu is built with MenuBegin / MenuItem /
// MenuItemHooks / MenuEnd and shown by MenuRun, which opens the menu's own
// window, lets the user move the bar and choose, and closes the window.

#include <cctype>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_state.h"
#include "kit/window_stack.h"
#include "pc/mouse.h"
#include "pc/pc.h"
#include "pc/scoped_impl.h"

namespace kit {

namespace {

struct Item {
  int row = 0, col = 0;
  std::string label;
  char hotKey = 0;
  int tag = 0;
  Hook highlight = nullptr;
  Hook leave = nullptr;
};

struct Menu {
  int top = 0, left = 0, bottom = 0, right = 0;
  int frameStyle = 5;
  uint8_t frameAttr = 0x07, textAttr = 0x07;
  int capacity = 0;
  std::vector<Item> items;
  int initialTag = 1;
  int kind = kMenuBar;
  uint8_t itemAttr = 0x07, hotAttr = 0x07, barAttr = 0x70;
  bool ready = false;
};

}  // namespace

// The menu being built.
struct MenuState {
  Menu menu;
};

namespace {

Menu& TheMenu() {
  return pc::Scoped<MenuState>::Current().menu;
}

void DrawItem(const Item& item, bool highlighted) {
  Menu& menu = TheMenu();
  bool hotDone = false;
  for (size_t i = 0; i < item.label.size(); ++i) {
    uint8_t ch = static_cast<uint8_t>(item.label[i]);
    uint8_t attr = menu.itemAttr;
    if (highlighted) {
      attr = menu.barAttr;
    } else if (!hotDone && item.hotKey != 0 &&
               std::toupper(ch) == std::toupper(static_cast<unsigned char>(item.hotKey))) {
      attr = menu.hotAttr;
      hotDone = true;
    }
    WriteInterior(item.row, item.col + static_cast<int>(i), ch, attr);
  }
}

int FindHotKey(uint16_t code) {
  Menu& menu = TheMenu();
  int ch = code & 0xFF;
  if (ch == 0) return -1;
  for (size_t i = 0; i < menu.items.size(); ++i) {
    char hot = menu.items[i].hotKey;
    if (hot != 0 && std::toupper(ch) == std::toupper(static_cast<unsigned char>(hot)))
      return static_cast<int>(i);
  }
  return -1;
}

void RunHook(Hook hook) {
  if (hook != nullptr) hook();
}

// The item whose label covers a screen cell, or -1.
int ItemAt(int row, int col) {
  Menu& menu = TheMenu();
  const Window* window = CurrentWindow();
  if (window == nullptr) return -1;
  for (size_t i = 0; i < menu.items.size(); ++i) {
    const Item& item = menu.items[i];
    int r = window->interiorTop() + item.row, c = window->interiorLeft() + item.col;
    if (row == r && col >= c && col < c + static_cast<int>(item.label.size()))
      return static_cast<int>(i);
  }
  return -1;
}

// Bars (the dialogs' choices) take clicks; the forms' pick lists stay with
// the keyboard, as the forms do.
pc::MouseDriver* MenuMouse(int kind) {
  if (kind != kMenuBar) return nullptr;
  pc::MouseDriver* mouse = pc::ThePc().mouse;
  return mouse != nullptr && mouse->Present() ? mouse : nullptr;
}

// The next key, or -1 - the item a left click chose. Clicks outside the
// items are ignored.
int NextKeyOrClick(pc::MouseDriver* mouse) {
  if (mouse == nullptr) return NextKey();
  for (;;) {
    if (KeyReady()) return NextKey();
    int x = 0, y = 0;
    if (mouse->Releases(0, &x, &y) > 0) {
      int item = ItemAt(y / 8, x / 8);
      if (item >= 0) return -1 - item;
    }
    pc::ThePc().Idle(pc::Pc::kUntilInput);
  }
}

}  // namespace

void MenuBegin(const MenuBox& box) {
  Menu& menu = TheMenu();
  menu = Menu{};
  menu.top = box.top;
  menu.left = box.left;
  menu.bottom = box.bottom;
  menu.right = box.right;
  menu.frameStyle = box.frameStyle;
  menu.frameAttr = box.frameAttr;
  menu.textAttr = box.textAttr;
  menu.capacity = box.itemCount;
}

void MenuItem(int row, int col, const char* label, char hotKey, int tag) {
  Menu& menu = TheMenu();
  if (label == nullptr || static_cast<int>(menu.items.size()) >= menu.capacity) return;
  Item item;
  item.row = row;
  item.col = col;
  item.label = label;
  item.hotKey = hotKey;
  item.tag = tag;
  menu.items.push_back(std::move(item));
}

void MenuItemHooks(Hook highlight, Hook leave) {
  Menu& menu = TheMenu();
  if (menu.items.empty()) return;
  menu.items.back().highlight = highlight;
  menu.items.back().leave = leave;
}

void MenuEnd(const MenuLook& look) {
  Menu& menu = TheMenu();
  menu.initialTag = look.initialTag;
  menu.kind = look.kind;
  menu.itemAttr = look.itemAttr;
  menu.hotAttr = look.hotKeyAttr;
  menu.barAttr = look.barAttr;
  menu.ready = true;
}

int MenuRun() {
  Menu& menu = TheMenu();
  if (!menu.ready || menu.items.empty()) return 0;
  Menu m = menu;  // hooks may build another menu; this run keeps its own
  menu.ready = false;
  OpenWindow(0, m.top, m.left, m.bottom, m.right, m.frameStyle, m.frameAttr, m.textAttr);
  Menu saved = menu;
  menu = m;

  int count = static_cast<int>(m.items.size());
  int current = 0;
  for (int i = 0; i < count; ++i)
    if (m.items[i].tag == m.initialTag) current = i;
  for (int i = 0; i < count; ++i) DrawItem(m.items[i], i == current);
  RunHook(m.items[current].highlight);

  auto moveTo = [&](int next) {
    next = ((next % count) + count) % count;
    if (next == current) return;
    RunHook(menu.items[current].leave);
    DrawItem(menu.items[current], false);
    current = next;
    DrawItem(menu.items[current], true);
    RunHook(menu.items[current].highlight);
  };

  pc::MouseDriver* mouse = MenuMouse(m.kind);
  if (mouse != nullptr) mouse->ShowPointer();
  int result = 0;
  for (;;) {
    int next = NextKeyOrClick(mouse);
    if (next < 0) {  // a click chooses the item as its hot key would
      moveTo(-1 - next);
      RunHook(menu.items[current].leave);
      result = menu.items[current].tag;
      break;
    }
    uint16_t code = static_cast<uint16_t>(next);
    bool bar = menu.kind == kMenuBar;
    if (code == key::kEscape) {
      RunHook(menu.items[current].leave);
      result = 0;
      break;
    }
    if (code == key::kEnter || code == key::kPadEnter) {
      RunHook(menu.items[current].leave);
      result = menu.items[current].tag;
      break;
    }
    // Cursor keys carry no character (or E0h for the grey keys); a keypad
    // digit with its character is a digit, not a move.
    bool extended = (code & 0xFF) == 0 || (code & 0xFF) == 0xE0;
    uint16_t scan = extended ? code & 0xFF00 : 0;
    if (scan == key::kHome) {
      moveTo(0);
    } else if (scan == key::kEnd) {
      moveTo(count - 1);
    } else if (bar && scan == key::kLeft) {
      moveTo(current - 1);
    } else if (bar && scan == key::kRight) {
      moveTo(current + 1);
    } else if (!bar && scan == key::kUp) {
      moveTo(current - 1);
    } else if (!bar && scan == key::kDown) {
      moveTo(current + 1);
    } else if (int hot = FindHotKey(code); hot >= 0) {
      moveTo(hot);
      RunHook(menu.items[current].leave);
      result = menu.items[current].tag;
      break;
    }
  }
  if (mouse != nullptr) mouse->HidePointer();
  CloseWindow();
  menu = saved;
  return result;
}

}  // namespace kit

template class pc::Scoped<kit::MenuState>;
