/*
 * Builds and splits path strings by text alone, with "/" as the only separator and no filesystem
 * calls.
 */
#include "driver/paths.h"

namespace plov {

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string DirectoryOfPath(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // Keeping the slash lets JoinPath append directly.
  return std::string(path.substr(0, slash + 1));
}

}  // namespace plov
