#pragma once
// The delivery-method choice and the dialogs after each delivery attempt.

#include "kit/kit.h"

namespace plov {

int AskMethod();  // 1 Send, 2 Print, 3 Bypass, 0 Escape
// 1 Retry, 2 Print, 3 Bypass, 0 Escape; bypassShiftHook is the leave hook of
// the Bypass item (the caller's, run whenever the bar leaves Bypass).
int AskAfterSendFailure(kit::Hook bypassShiftHook);
int AskAfterPrintFailure();  // 1 Retry, 2 Send, 3 Bypass, 0 Escape
int AskCopyAfterSend();      // 1 PRINT, 2 CONTINUE, 0 Escape
int ShowPrintSuccess();      // always 0

}  // namespace plov
