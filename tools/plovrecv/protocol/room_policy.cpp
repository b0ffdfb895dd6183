/*
 * Counts the closable candidates per address, then scans once, keeping the best: a higher count
 * wins, and an equal count goes to the older lastActivity. With A holding 3 closable and B holding
 * 1, the one silent longest from A is chosen.
 */
#include "plovrecv/protocol/room_policy.h"

#include <unordered_map>

namespace plovrecv {

std::optional<size_t> PickToClose(std::span<const RoomCandidate> candidates) {
  std::unordered_map<std::string_view, size_t> counts;
  for (const auto& candidate : candidates) {
    if (candidate.closable) ++counts[candidate.address];
  }
  std::optional<size_t> pick;
  size_t pickCount = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const auto& candidate = candidates[i];
    if (!candidate.closable) continue;
    size_t count = counts[candidate.address];
    if (!pick || count > pickCount ||
        (count == pickCount && candidate.lastActivity < candidates[*pick].lastActivity)) {
      pick = i;
      pickCount = count;
    }
  }
  return pick;
}

}  // namespace plovrecv
