#include "plovrecv/export/json_text.h"

#include <nlohmann/json.hpp>

#include "codec/cp437.h"
#include "util/utf8.h"

namespace plovrecv {

std::string JsonText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[i]);
    size_t length = c < 0x80 ? 1 : util::Utf8SequenceLength(bytes, i);
    if (length > 0) {
      text.append(bytes.substr(i, length));
      i += length;
    } else {
      text += codec::Cp437ToUtf8(bytes.substr(i, 1));
      ++i;
    }
  }
  return text;
}

std::string DumpJson(const nlohmann::ordered_json& document) {
  std::string compact = document.dump();
  // DEL can stand only inside a string: it is no part of JSON's syntax nor
  // of a longer UTF-8 sequence.
  std::string out;
  out.reserve(compact.size());
  for (char c : compact) {
    if (c == '\x7F') {
      out += "\\u007f";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace plovrecv
