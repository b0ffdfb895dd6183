#include "card/disk_sync.h"

#include <fcntl.h>
#include <unistd.h>

namespace plov {

namespace {
SyncFunction syncFunction = nullptr;
}

int SyncToDisk(int fd) {
  return syncFunction != nullptr ? syncFunction(fd) : ::fsync(fd);
}

bool SyncDirectory(const char* directory) {
  int fd = ::open(*directory != '\0' ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = SyncToDisk(fd) == 0;
  ::close(fd);
  return ok;
}

void SetSyncFunction(SyncFunction sync) {
  syncFunction = sync;
}

}  // namespace plov
