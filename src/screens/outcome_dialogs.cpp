/*
 * Describes the delivery-method dialog and the dialogs shown after each send or print attempt,
 * each as a ButtonBarDialog run by ButtonBar. Tags mean different things in different dialogs: tag
 * 2 is Print after a failed send but Send after a failed print. A caller must therefore read each
 * result against the dialog it came from.
 */
#include "screens/outcome_dialogs.h"

#include <cstdio>

#include "card/record.h"
#include "screens/button_bar.h"

namespace plov {

int AskMethod() {
  ButtonBarDialog d{};
  // Unlike the later dialogs, AskMethod leaves the mouse where it is.
  d.top = 5, d.left = 4, d.bottom = 21, d.right = 74;
  d.lines = {
      {1, 2, 0x1E, "Please choose your preferred registration method:"},
      {3, 4, 0x1B, "* If you have a modem, you can send your registration to us"},
      {4, 4, 0x1B, "  over the phone lines using our toll-free number."},
      {6, 4, 0x1B, "* If you have a printer, you can print your registration"},
      {7, 4, 0x1B, "  and FAX or mail it to us."},
      {9, 4, 0x1B, "* If you don't have a printer or a modem, you may bypass"},
      {10, 4, 0x1B, "  the registration process."},
      {13, 4, 0x1B, "      via modem      and FAX or mail    registration"},
  };
  d.stripRow = 18, d.stripLeft = 14, d.stripRight = 60;
  d.stripFrameAttr = 0x1B, d.stripTextAttr = 0x1B;
  // Tags 1, 2 and 3 follow the order Send, Print, Bypass; 0 comes back on Escape.
  d.items = {{4, "Send", 'S', 1}, {21, "Print", 'P', 2}, {38, "Bypass", 'B', 3}};
  return ButtonBar(d);
}

int AskAfterSendFailure(kit::Hook bypassShiftHook) {
  ButtonBarDialog d{};
  d.top = 7, d.left = 10, d.bottom = 17, d.right = 68;
  // With moveMouse set, ButtonBar calls MoveMouse(0, 0) before the bar is built.
  d.moveMouse = true;
  d.lines = {
      {0, 2, 0x1B, "             Transmission Problem!"},
      {2, 2, 0x1B, "Your registration could not be transmitted. Please"},
      {3, 2, 0x1B, "choose RETRY to make another attempt, or you may"},
      {4, 2, 0x1B, "PRINT your registration and FAX or mail it to us."},
      {6, 2, 0x1B, "    Press R to     Press P to      Press B to"},
      {8, 2, 0x1B, "    via modem       and mail      registration"},
  };
  d.stripRow = 15, d.stripLeft = 14, d.stripRight = 59;
  d.stripFrameAttr = 0x07, d.stripTextAttr = 0x1E;
  // Only Bypass carries the caller's hook, which runs when the bar moves off it.
  d.items = {{5, "Retry", 'R', 1}, {20, "Print", 'P', 2}, {35, "Bypass", 'B', 3, bypassShiftHook}};
  return ButtonBar(d);
}

int AskAfterPrintFailure() {
  ButtonBarDialog d{};
  d.top = 8, d.left = 17, d.bottom = 19, d.right = 61;
  d.lines = {
      {0, 2, 0x1B, "            Printer Error!"},
      {2, 2, 0x1B, "Your registration could not be printed."},
      {3, 2, 0x1B, "Please verify that your printer is"},
      {4, 2, 0x1B, "powered on and online."},
      {7, 2, 0x1B, "Press R to    Press S to    Press B to"},
      {9, 2, 0x1B, "  print       via modem    registration"},
  };
  d.stripRow = 17, d.stripLeft = 22, d.stripRight = 58;
  d.stripFrameAttr = 0x1B, d.stripTextAttr = 0x1B;
  d.items = {{0, "Retry", 'R', 1}, {15, "Send", 'S', 2}, {27, "Bypass", 'B', 3}};
  return ButtonBar(d);
}

int AskCopyAfterSend() {
  char first[96];
  // snprintf cuts a long product name so the line fits the 96-byte buffer with its terminator.
  // first stays alive until ButtonBar returns, which d.lines relies on.
  std::snprintf(first, sizeof first, "Your copy of %s is registered! Thanks",
                ThePublisher().productName.c_str());
  ButtonBarDialog d{};
  d.top = 8, d.left = 14, d.bottom = 22, d.right = 65;
  d.title = "Registration Successful!";
  d.moveMouse = true;
  d.lines = {
      {1, 2, 0x1B, first},
      {2, 2, 0x1B, "for your time and we hope you enjoy our"},
      {3, 2, 0x1B, "product."},
      {5, 2, 0x1B, "If you would like a copy of this registration"},
      {6, 2, 0x1B, "card for your records, PRINT one now."},
      {8, 2, 0x1B, "      Press P to         Press C to"},
  };
  d.stripRow = 18, d.stripLeft = 23, d.stripRight = 53;
  d.stripFrameAttr = 0x07, d.stripTextAttr = 0x1E;
  d.items = {{2, "PRINT", 'P', 1}, {20, "CONTINUE", 'C', 2}};
  return ButtonBar(d);
}

int ShowPrintSuccess() {
  char fax[64];
  // The text is cut to 63 characters plus the terminator if faxNumber is long.
  std::snprintf(fax, sizeof fax, "or FAX it to %s. ", faxNumber);
  // The three mail lines point into the PublisherInfo that ThePublisher() returns, and are read
  // while the dialog is up.
  const PublisherInfo& p = ThePublisher();
  ButtonBarDialog d{};
  d.top = 6, d.left = 17, d.bottom = 24, d.right = 62;
  d.title = " Print successful! ";
  d.moveMouse = true;
  d.lines = {
      {1, 2, 0x1B, "Your registration card has been printed."},
      {3, 2, 0x1B, "Please take a moment to return it to"},
      {5, 8, 0x1E, p.mailAddressee},
      {6, 8, 0x1E, p.mailAddress1},
      {7, 8, 0x1E, p.mailAddress2},
      {9, 2, 0x1B, fax},
      {11, 2, 0x1B, "Thank you for registering. We hope you"},
      {12, 2, 0x1B, "enjoy our product."},
      {14, 16, 0x1B, "Press C to"},
  };
  d.stripRow = 22, d.stripLeft = 23, d.stripRight = 53;
  d.stripFrameAttr = 0x07, d.stripTextAttr = 0x1E;
  d.items = {{12, "CONTINUE", 'C', 1}};
  // The choice is dropped, so CONTINUE and Escape both lead to 0.
  ButtonBar(d);
  return 0;
}

}  // namespace plov
