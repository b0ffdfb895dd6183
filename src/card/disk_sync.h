#pragma once
// Flushing a file's data to the disk (fsync), with a hook so that tests can
// make the flush fail the way a dying disk would.

namespace plov {

// Flushes the open file to the disk: 0 when done, otherwise -1 with errno.
int SyncToDisk(int fd);

// Flushes the directory's entries (a rename or a new name in it) to the
// disk; false when the directory can't be opened or flushed.
bool SyncDirectory(const char* directory);

// Replaces the flush for the file (null: the real fsync again).
using SyncFunction = int (*)(int fd);
void SetSyncFunction(SyncFunction sync);

}  // namespace plov
