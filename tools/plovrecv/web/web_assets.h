#pragma once
// The page's own files (HTML, script, style), built into the program.

#include <span>
#include <string_view>

namespace plovrecv {

struct WebAsset {
  std::string_view path;  // as requested, e.g. "/app.js"
  std::string_view contentType;
  std::string_view body;
};

std::span<const WebAsset> WebAssets();
const WebAsset* FindWebAsset(std::string_view path);

}  // namespace plovrecv
