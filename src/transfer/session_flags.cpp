/*
 * Gives access to the current session flags and records an abort request only once per session.
 */
#include "transfer/session_flags.h"

#include "pc/scoped_impl.h"

namespace plov {

SessionFlags& TheSessionFlags() {
  return pc::Scoped<SessionFlags>::Current();
}

void RequestAbort() {
  SessionFlags& flags = TheSessionFlags();
  if (flags.abortRequested) return;
  flags.abortRequested = true;
  flags.abortPending = true;
}

}  // namespace plov

template class pc::Scoped<plov::SessionFlags>;
