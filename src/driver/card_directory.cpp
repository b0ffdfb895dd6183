#include "driver/card_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plov {

std::string CardDirectoryProblem(const std::string& directory) {
  const char* path = directory.empty() ? "." : directory.c_str();
  std::string name = directory.empty() ? "the current directory" : "card directory " + directory;
  struct stat st {};
  if (::stat(path, &st) != 0) {
    if (errno == ENOENT) return name + " does not exist";
    return name + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return name + " is not a directory";
  // Creating a file needs write and search permission, with the rights the
  // process really has (a read-only filesystem refuses even root).
  if (::faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) != 0) {
    return name + " is not writable (" + std::strerror(errno) + ")";
  }
  return {};
}

}  // namespace plov
