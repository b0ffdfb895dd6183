#pragma once
// Which connection gives way when every place is taken. A crowd of sockets
// from one address, or many that never log in, must not push out the callers
// that have: only connections marked closable are ever chosen, and of those
// one from the address that holds the most of them.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace plovrecv {

struct RoomCandidate {
  std::string_view address;  // the peer's address, without its port
  bool closable = false;     // may be closed to make room
  std::chrono::steady_clock::time_point lastActivity;
};

// The index of the connection to close: of the closable ones, from the
// address holding the most closable ones, the one silent longest (ties
// between addresses go to the one silent longest too); nothing when none is
// closable.
std::optional<size_t> PickToClose(std::span<const RoomCandidate> candidates);

}  // namespace plovrecv
