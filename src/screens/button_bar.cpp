/*
 * Turns a ButtonBarDialog description into kit window and menu calls, then runs the menu until a
 * choice is made.
 */
#include "screens/button_bar.h"

namespace plov {

int ButtonBar(const ButtonBarDialog& d) {
  kit::OpenWindow(kit::kCentreHorizontal, d.top, d.left, d.bottom, d.right, 0, 0x1B, 0x1B);
  if (d.title != nullptr) kit::SetWindowTitle(d.title, 2, d.titleAttr);
  kit::SetShadow(true, 7);
  for (const DialogLine& line : d.lines) kit::PrintAt(line.row, line.col, line.attr, line.text);
  if (d.moveMouse) kit::MoveMouse(0, 0);
  kit::HideCursor();
  kit::MenuBegin({.top = d.stripRow,
                  .left = d.stripLeft,
                  .bottom = d.stripRow,
                  .right = d.stripRight,
                  .frameStyle = 5,
                  .frameAttr = d.stripFrameAttr,
                  .textAttr = d.stripTextAttr,
                  .itemCount = static_cast<int>(d.items.size())});
  for (const ButtonItem& item : d.items) {
    kit::MenuItem(0, item.col, item.label, item.hotKey, item.tag);
    // Issued right after the item's MenuItem, with no enter hook, and only for items that have a
    // leave hook.
    if (item.leaveHook != nullptr) kit::MenuItemHooks(nullptr, item.leaveHook);
  }
  // The bar opens on the item tagged 1.
  kit::MenuEnd({.initialTag = 1,
                .kind = kit::kMenuBar,
                .itemAttr = 0x1E,
                .hotKeyAttr = 0x1E,
                .barAttr = 0x74});
  // Keys typed before the dialog appeared are discarded, so they cannot pick a choice.
  kit::FlushKeys();
  int tag = kit::MenuRun();
  // The cursor hidden before the menu comes back before the window closes.
  kit::ShowCursor();
  kit::CloseWindow();
  return tag;
}

}  // namespace plov
