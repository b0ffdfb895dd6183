#pragma once
// The flags of a transfer session that other layers look at: whether one is
// running, and the user's request to abort it. Every response wait ends at
// once while abortPending is set.

namespace plov {

struct SessionFlags {
  bool sessionActive = false;
  bool abortRequested = false;
  bool abortPending = false;
};

// The process-wide flags (pc::Scoped<SessionFlags> installs others).
SessionFlags& TheSessionFlags();

// Called (through the status callback) when the user presses Escape. A
// second request during the clean-up changes nothing.
void RequestAbort();

}  // namespace plov
