#pragma once
// Whether a descriptor leads to the system journal. A service manager that
// connects a program's standard error to the journal names that stream in
// JOURNAL_STREAM as "DEVICE:INODE"; the journal stamps each line with the
// time and the program, so log lines written there carry neither.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace posix {

// True when `fd` is the stream `journalStream` (JOURNAL_STREAM's value, or
// null) names. A descriptor redirected elsewhere by the program's user keeps
// the ordinary format though the variable was inherited.
inline bool IsJournalStream(const char* journalStream, int fd) {
  if (journalStream == nullptr || *journalStream == '\0') return false;
  unsigned long long device = 0, inode = 0;
  char rest = 0;
  if (std::sscanf(journalStream, "%llu:%llu%c", &device, &inode, &rest) != 2) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

inline bool StderrIsJournal() {
  static const bool journal = IsJournalStream(std::getenv("JOURNAL_STREAM"), 2);
  return journal;
}

}  // namespace posix
