#pragma once
// The delivery-method choice and the dialogs after each delivery attempt.

namespace plov {

int AskMethod();             // 1 Send, 2 Print, 3 Bypass, 0 Escape
int AskAfterSendFailure();   // 1 Retry, 2 Print, 3 Bypass, 0 Escape
int AskAfterPrintFailure();  // 1 Retry, 2 Send, 3 Bypass, 0 Escape
int AskCopyAfterSend();      // 1 PRINT, 2 CONTINUE, 0 Escape
int ShowPrintSuccess();      // always 0

// Leave hook of the Bypass item after a failed transmission: with a Shift
// key down, the card is marked done and the settings are saved at once.
void BypassShiftHook();

}  // namespace plov
