#pragma once
// A zero-terminated text of fixed capacity: Width characters and the
// terminator. Writes never run past the capacity; longer input is cut.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace plov {

template <size_t Width>
struct FixedText {
  static constexpr size_t kWidth = Width;
  char text[Width + 1] = {};

  std::string_view view() const { return std::string_view(text, std::strlen(text)); }
  size_t size() const { return std::strlen(text); }
  bool empty() const { return text[0] == '\0'; }
  char* data() { return text; }
  const char* c_str() const { return text; }

  void Clear() { std::memset(text, 0, sizeof text); }
  void Set(std::string_view value) {
    size_t n = value.size() < Width ? value.size() : Width;
    std::memcpy(text, value.data(), n);
    std::memset(text + n, 0, sizeof text - n);
  }
  // Width blanks, as for the mark strings before their form runs.
  void Blank() {
    std::memset(text, ' ', Width);
    text[Width] = '\0';
  }
};

}  // namespace plov
