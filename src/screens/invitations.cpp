/*
 * Fills in ButtonBarDialog descriptions for the two registration invitations and shows them
 * through ButtonBar, returning the chosen tag. Both splice the product name from ThePublisher()
 * into a sentence, in the highlighted attribute 1Eh.
 */
#include "screens/invitations.h"

#include "card/record.h"
#include "screens/button_bar.h"

namespace plov {

int AskRegisterNow() {
  // The pointer into productName is kept in d.lines, so the string must not change until ButtonBar
  // returns.
  const char* name = ThePublisher().productName.c_str();
  int nameLen = static_cast<int>(ThePublisher().productName.size());
  ButtonBarDialog d{};
  d.top = 5, d.left = 2, d.bottom = 23, d.right = 77;
  // The sentence resumes at column 5 + nameLen, right after the name: a 10-character name puts the
  // rest at column 15.
  d.lines = {
      {1, 2, 0x1B, "For your convenience we have made it easy to register your new copy"},
      {2, 2, 0x1B, "of "},
      {2, 5, 0x1E, name},
      {2, 5 + nameLen, 0x1B, " with Quillmark Productions, Inc."},
      {4, 2, 0x1B, "By simply using a modem or printer, you will be able to register"},
      {5, 2, 0x1B, "and take advantage of our exclusive customer benefits such as:"},
      {7, 10, 0x1B, "* Save up to 40% off the retail prices!"},
      {8, 10, 0x1B, "* Buy and play our newest games before anyone else."},
      {9, 10, 0x1B, "* Information about new product developments."},
      {11, 2, 0x1B, "So don't wait - register now by continuing this program and selecting"},
      {12, 2, 0x1B, "the 'Register Now' box below. If you don't have a modem or printer,"},
      {13, 2, 0x1B, "choose 'Register Later'."},
  };
  d.stripRow = 21, d.stripLeft = 15, d.stripRight = 62;
  d.stripFrameAttr = 0x1B, d.stripTextAttr = 0x1E;
  // Tags 1 and 2 are the values the header promises callers; ButtonBar gives 0 for Escape.
  d.items = {{0, "Register Now", 'R', 1}, {32, "Register Later", 'L', 2}};
  return ButtonBar(d);
}

int AskLastChance() {
  const char* name = ThePublisher().productName.c_str();
  int nameLen = static_cast<int>(ThePublisher().productName.size());
  ButtonBarDialog d{};
  d.top = 6, d.left = 3, d.bottom = 22, d.right = 76;
  // Here the text after the name starts at 24 + nameLen, so the name and the words around it read
  // as one line.
  d.lines = {
      {1, 14, 0x1E, "What? You're too cool to register software?"},
      {3, 8, 0x1B, "We keep asking you to register but you keep ignoring us."},
      {4, 8, 0x1B, "Please register "},
      {4, 24, 0x1E, name},
      {4, 24 + nameLen, 0x1B, " and we'll leave you alone."},
      {6, 2, 0x1B, "It only takes about two minutes. We swear. And if 40% savings on"},
      {7, 2, 0x1B, "other titles, new game previews and product developments isn't"},
      {8, 2, 0x1B, "worth two minutes of your time, then think of this as a favor to a"},
      {9, 2, 0x1B, "good friend. The friend who brings you the most innovative,"},
      {10, 2, 0x1B, "incredibly cool software around...that's Quillmark, by the way."},
      {13, 5, 0x1B, "and score some free stuff        and I'll forfeit the goodies"},
  };
  d.stripRow = 19, d.stripLeft = 13, d.stripRight = 75;
  d.stripFrameAttr = 0x1B, d.stripTextAttr = 0x1E;
  // These are the same tags as in AskRegisterNow, so a caller can treat both invitations alike.
  d.items = {{0, "I'll register now", 'R', 1}, {32, "Don't bother me again", 'D', 2}};
  return ButtonBar(d);
}

}  // namespace plov
