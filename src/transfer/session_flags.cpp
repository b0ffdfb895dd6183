#include "transfer/session_flags.h"

namespace plov {

bool sessionActive = false;
bool abortRequested = false;
bool abortPending = false;

void RequestAbort() {
  if (abortRequested) return;
  abortRequested = true;
  abortPending = true;
}

}  // namespace plov
