#pragma once
// The DOS file services the card needs beyond C's stdio: creating a file
// without following a link, committing a file or a directory to the disk
// (int 21h 68h), file locks, and the directory checks of the start. The host
// carries them out; the system reaches the disk only through these and stdio.

#include <cstdio>
#include <string>

namespace pc {

// How CreateForWriting opens: create or empty, create a file that must not
// exist yet, or append.
enum class CreateMode { kTruncate, kExclusive, kAppend };

// Opens path for writing, never through a symbolic link: a link standing at
// the path is taken away first (its target is not touched) and one put there
// in between is refused. New files get ordinary read and write permission.
// Null when it can't be opened.
std::FILE* CreateForWriting(const char* path, CreateMode mode);

// The DOS handle of an open stream.
int FileHandle(std::FILE* file);

// int 21h 68h: flushes the handle's data to the disk; 0, or -1 with errno.
int CommitHandle(int handle);

// A handle on a directory ("" is the current one), for committing its
// entries; -1 when it can't be opened.
int OpenDirectoryHandle(const char* directory);

void CloseHandle(int handle);

// Opens an existing regular file (not a link) and takes an exclusive lock
// on it without waiting. The handle, or -1; the lock goes with CloseHandle.
int LockFile(const char* path);

// Removes the files of directory ("" is the current one) whose names wanted
// accepts, when they are this user's regular files and no live process holds
// a lock on them. Answers how many went.
int RemoveUnlockedFiles(const std::string& directory, bool (*wanted)(const char* name));

// The work file that a terminating signal takes away with it (the card data
// file holds the buyer's personal data). An empty path forgets it. The
// signal handlers call RemoveWorkFileAfterSignal, which only unlinks.
void SetWorkFile(const std::string& path);
void RemoveWorkFileAfterSignal();

// 0 when files can be created in the directory with the rights the process
// really has (a read-only filesystem refuses even root), otherwise the error.
int DirectoryWriteError(const char* directory);

}  // namespace pc
