/*
 * Sends every flush through one hook: the function set by SetSyncFunction, or else
 * pc::CommitHandle.
 */
#include "card/disk_sync.h"

#include "pc/dos_files.h"

namespace plov {

namespace {
SyncFunction syncFunction = nullptr;
}

int SyncToDisk(int fd) {
  return syncFunction != nullptr ? syncFunction(fd) : pc::CommitHandle(fd);
}

bool SyncDirectory(const char* directory) {
  int fd = pc::OpenDirectoryHandle(directory);
  if (fd < 0) return false;
  bool ok = SyncToDisk(fd) == 0;
  // Closed whether or not the flush worked.
  pc::CloseHandle(fd);
  return ok;
}

void SetSyncFunction(SyncFunction sync) {
  syncFunction = sync;
}

}  // namespace plov
