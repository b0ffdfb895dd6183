#include "driver/card_directory.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "pc/dos_files.h"

namespace plov {

std::string CardDirectoryProblem(const std::string& directory) {
  const char* path = directory.empty() ? "." : directory.c_str();
  std::string name = directory.empty() ? "the current directory" : "card directory " + directory;
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (ec) {
    if (ec.value() == ENOENT) return name + " does not exist";
    return name + ": " + std::strerror(ec.value());
  }
  if (!std::filesystem::is_directory(st)) return name + " is not a directory";
  // Creating a file needs write and search permission, with the rights the
  // process really has (a read-only filesystem refuses even root).
  if (int error = pc::DirectoryWriteError(path); error != 0) {
    return name + " is not writable (" + std::strerror(error) + ")";
  }
  return {};
}

}  // namespace plov
