#pragma once
// The virtual PC's DOS file services on Linux: no-follow creation, fsync,
// flock, the removal of a killed run's files, the directory check, and the
// work file a terminating signal takes away.

#include <cstdio>
#include <string>

#include "pc/dos_files.h"

namespace host {

class HostDosFiles final : public pc::DosFileServices {
 public:
  std::FILE* CreateForWriting(const char* path, pc::CreateMode mode) override;
  int FileHandle(std::FILE* file) override;
  int CommitHandle(int handle) override;
  int OpenDirectoryHandle(const char* directory) override;
  void CloseHandle(int handle) override;
  int LockFile(const char* path) override;
  int RemoveUnlockedFiles(const std::string& directory, bool (*wanted)(const char* name)) override;
  void SetWorkFile(const std::string& path) override;
  int DirectoryWriteError(const char* directory) override;
};

// Unlinks the work file last set, if any: the one call that the signal
// handlers make (it is async-signal-safe).
void RemoveWorkFileAfterSignal();

}  // namespace host
