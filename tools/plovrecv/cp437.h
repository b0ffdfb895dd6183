#pragma once
// Text from the card is in code page 437; the database and the export hold
// UTF-8.

#include <string>
#include <string_view>

namespace plovrecv {

// Bytes below 80h stay as they are; 80h-FFh become their CP437 characters.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace plovrecv
