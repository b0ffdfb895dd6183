/*
 * Carries out the virtual PC's DOS file services with POSIX calls on plain paths and descriptors.
 * It also keeps one work-file path in static storage that a signal handler can unlink without
 * allocating. The handler reads that storage only through RemoveWorkFileAfterSignal, and the flag
 * is set only after the path is fully written.
 */
#include "host/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace host {

std::FILE* HostDosFiles::CreateForWriting(const char* path, pc::CreateMode mode) {
  struct stat st {};
  // A symbolic link at the path is unlinked first, so the new file is created in its place rather
  // than at the link's target; O_NOFOLLOW below refuses a link that appears in between.
  if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path) != 0 && errno != ENOENT) {
    return nullptr;
  }
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  switch (mode) {
    case pc::CreateMode::kTruncate:
      flags |= O_TRUNC;
      break;
    case pc::CreateMode::kExclusive:
      flags |= O_EXCL;
      break;
    case pc::CreateMode::kAppend:
      flags |= O_APPEND;
      break;
  }
  int fd = ::open(path, flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode == pc::CreateMode::kAppend ? "ab" : "wb");
  // Closing the descriptor here keeps a failed fdopen from leaking it.
  if (file == nullptr) ::close(fd);
  return file;
}

int HostDosFiles::FileHandle(std::FILE* file) {
  return file != nullptr ? ::fileno(file) : -1;
}

int HostDosFiles::CommitHandle(int handle) {
  return ::fsync(handle);
}

int HostDosFiles::OpenDirectoryHandle(const char* directory) {
  // An empty directory name stands for the current directory.
  return ::open(*directory != '\0' ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void HostDosFiles::CloseHandle(int handle) {
  if (handle >= 0) ::close(handle);
}

int HostDosFiles::LockFile(const char* path) {
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // The lock, when taken, lasts as long as the returned descriptor stays open.
  if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

int HostDosFiles::RemoveUnlockedFiles(const std::string& directory,
                                      bool (*wanted)(const char* name)) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (!wanted(entry->d_name)) continue;
    std::string path = directory;
    if (!path.empty() && path.back() != '/') path += '/';
    path += entry->d_name;
    // O_NONBLOCK keeps a FIFO with no writer from stalling the scan.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Only regular files that the effective user owns and that no other process holds locked are
    // unlinked. An entry that fails any check is skipped, not counted.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

namespace {
// Written only outside signal handlers, and with the flag down while the
// path changes, so that a handler never reads half a path.
char workFile[4096];
volatile sig_atomic_t workFileSet = 0;
}  // namespace

void HostDosFiles::SetWorkFile(const std::string& path) {
  // The flag goes down before the buffer changes. An empty path, or one too long for the buffer,
  // therefore leaves no work file set.
  workFileSet = 0;
  if (path.empty() || path.size() >= sizeof workFile) return;
  path.copy(workFile, path.size());
  workFile[path.size()] = '\0';
  workFileSet = 1;
}

void RemoveWorkFileAfterSignal() {
  if (workFileSet == 0) return;
  // The flag is lowered first, so a second signal does not unlink the same path again.
  workFileSet = 0;
  ::unlink(workFile);
}

int HostDosFiles::DirectoryWriteError(const char* directory) {
  const char* path = *directory != '\0' ? directory : ".";
  // Checks write and search permission with the effective ids, and returns 0 or the errno of the
  // refusal.
  return ::faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace host
