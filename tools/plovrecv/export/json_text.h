#pragma once
// JSON as plovrecv writes it, built with nlohmann-json: compact (no spaces),
// members in the order they were added, text as UTF-8 and DEL escaped along
// with the control characters, so that no line holds a byte a terminal acts
// on.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace plovrecv {

// Text for a JSON string: valid UTF-8 kept, every other byte read as CP437.
std::string JsonText(std::string_view bytes);

// The document in compact form.
std::string DumpJson(const nlohmann::ordered_json& document);

}  // namespace plovrecv
