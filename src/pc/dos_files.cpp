/*
 * Forwards each free-standing file service to the DosFileServices device installed as
 * ThePc().files. The device is looked up on every call, so a test's ScopedPc takes effect at once.
 * Without a device each call answers with its failure value instead.
 */
#include "pc/dos_files.h"

#include <cerrno>

#include "pc/pc.h"

namespace pc {

namespace {

DosFileServices* Files() {
  return ThePc().files;
}

}  // namespace

std::FILE* CreateForWriting(const char* path, CreateMode mode) {
  DosFileServices* files = Files();
  return files != nullptr ? files->CreateForWriting(path, mode) : nullptr;
}

int FileHandle(std::FILE* file) {
  DosFileServices* files = Files();
  return files != nullptr ? files->FileHandle(file) : -1;
}

int CommitHandle(int handle) {
  DosFileServices* files = Files();
  if (files == nullptr) {
    // Keeps the 0-or-minus-one-with-errno contract, so a caller that reads errno after -1 finds a
    // reason.
    errno = ENODEV;
    return -1;
  }
  return files->CommitHandle(handle);
}

int OpenDirectoryHandle(const char* directory) {
  DosFileServices* files = Files();
  return files != nullptr ? files->OpenDirectoryHandle(directory) : -1;
}

void CloseHandle(int handle) {
  // With no device, closing a handle does nothing.
  if (DosFileServices* files = Files()) files->CloseHandle(handle);
}

int LockFile(const char* path) {
  DosFileServices* files = Files();
  return files != nullptr ? files->LockFile(path) : -1;
}

int RemoveUnlockedFiles(const std::string& directory, bool (*wanted)(const char* name)) {
  DosFileServices* files = Files();
  // No device means nothing was removed, so the count is 0.
  return files != nullptr ? files->RemoveUnlockedFiles(directory, wanted) : 0;
}

void SetWorkFile(const std::string& path) {
  if (DosFileServices* files = Files()) files->SetWorkFile(path);
}

int DirectoryWriteError(const char* directory) {
  DosFileServices* files = Files();
  // Answers the error number itself rather than -1, so no device gives ENODEV and never 0.
  return files != nullptr ? files->DirectoryWriteError(directory) : ENODEV;
}

}  // namespace pc
