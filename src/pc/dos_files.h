#pragma once
// The DOS file services the card needs beyond C's stdio: creating a file
// without following a link, committing a file or a directory to the disk
// (int 21h 68h), file locks, and the directory checks of the start. A device
// on the PC carries them out; the system reaches the disk only through these
// and stdio.

#include <cstdio>
#include <string>

namespace pc {

// How CreateForWriting opens: create or empty, create a file that must not
// exist yet, or append.
enum class CreateMode { kTruncate, kExclusive, kAppend };

// The device that carries the services out (the host's files in the card,
// the same or a fake in tests), installed as Pc::files.
class DosFileServices {
 public:
  virtual ~DosFileServices() = default;

  // Opens path for writing, never through a symbolic link: a link standing
  // at the path is taken away first (its target is not touched) and one put
  // there in between is refused. New files get ordinary read and write
  // permission. Null when it can't be opened.
  virtual std::FILE* CreateForWriting(const char* path, CreateMode mode) = 0;
  // The DOS handle of an open stream.
  virtual int FileHandle(std::FILE* file) = 0;
  // int 21h 68h: flushes the handle's data to the disk; 0, or -1 with errno.
  virtual int CommitHandle(int handle) = 0;
  // A handle on a directory ("" is the current one), for committing its
  // entries; -1 when it can't be opened.
  virtual int OpenDirectoryHandle(const char* directory) = 0;
  virtual void CloseHandle(int handle) = 0;
  // Opens an existing regular file (not a link) and takes an exclusive lock
  // on it without waiting. The handle, or -1; the lock goes with CloseHandle.
  virtual int LockFile(const char* path) = 0;
  // Removes the files of directory ("" is the current one) whose names
  // wanted accepts, when they are this user's regular files and no live
  // process holds a lock on them. Answers how many went.
  virtual int RemoveUnlockedFiles(const std::string& directory,
                                  bool (*wanted)(const char* name)) = 0;
  // The work file that a terminating signal takes away with it (the card
  // data file holds the buyer's personal data). An empty path forgets it.
  virtual void SetWorkFile(const std::string& path) = 0;
  // 0 when files can be created in the directory with the rights the
  // process really has (a read-only filesystem refuses even root), otherwise
  // the error.
  virtual int DirectoryWriteError(const char* directory) = 0;
};

// The services of the current PC's device, as the system calls them. A PC
// without the device fails each of them (no stream, handle -1, an error).
std::FILE* CreateForWriting(const char* path, CreateMode mode);
int FileHandle(std::FILE* file);
int CommitHandle(int handle);
int OpenDirectoryHandle(const char* directory);
void CloseHandle(int handle);
int LockFile(const char* path);
int RemoveUnlockedFiles(const std::string& directory, bool (*wanted)(const char* name));
void SetWorkFile(const std::string& path);
int DirectoryWriteError(const char* directory);

}  // namespace pc
