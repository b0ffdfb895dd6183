#pragma once

namespace plov {

// The receiving system's toll-free number (11 digits), dialled after the
// outside-line prefix. The modem emulator maps it to the local receiver.
inline constexpr const char* kReceiverNumber = "18005550199";

}  // namespace plov
