#pragma once
// DOS text files on this host: a line feed goes to disk as carriage return
// plus line feed, and carriage return plus line feed reads back as a line
// feed. The card data file, the card text and the settings file use these
// streams; anything "untranslated" uses plain binary files instead.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

#include "util/file_ptr.h"

namespace plov {

using util::FilePtr;

class DosTextWriter {
 public:
  DosTextWriter() = default;
  // Opens at once; check is_open().
  explicit DosTextWriter(const char* path) { Open(path); }
  DosTextWriter(const DosTextWriter&) = delete;
  DosTextWriter& operator=(const DosTextWriter&) = delete;

  // Creates the file, or empties it when it exists, with ordinary read and
  // write permission. A symbolic link at the path is replaced by the new
  // file, never written through. False when it cannot be opened.
  bool Open(const char* path);
  bool is_open() const { return file_ != nullptr; }

  // Writes the characters of text and returns how many of them reached the
  // file whole (a line feed counts once, and only when both of its bytes
  // did). Less than text.size() means the disk took fewer bytes than asked.
  size_t Write(std::string_view text);

  // Formats like printf and writes the result; false when the text could
  // not be formatted or was not written whole.
  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Closes the file; false when a write or the close itself failed. The
  // destructor closes a file left open.
  bool Close();

 private:
  FilePtr file_;
  bool failed_ = false;
};

// A DOS text file read or written a character at a time, for the settings
// file's scanner and copier: CR LF reads as LF, LF writes as CR LF, and
// every read or write error is remembered until Close.
class DosTextStream {
 public:
  static constexpr int kEnd = EOF;

  DosTextStream() = default;

  // Opens the file: "r" to read, "w" to create or empty, "x" to create a file
  // that must not exist yet, "a" to append. Writing never goes through a
  // symbolic link: "w" and "a" replace one by a new file. False when it
  // can't be opened.
  bool Open(const char* path, char mode);
  bool isOpen() const { return file_ != nullptr; }

  // The next character, or kEnd at the end of the file (or on a read error).
  int Get();
  void Put(int c);
  void Write(const char* text);
  // The next byte and a byte as they stand in the file, untranslated: for
  // copying a file's bytes exactly, whatever its line ends are.
  int GetByte();
  void PutByte(int c);

  // Flushes everything written so far to the disk (fsync). False when that
  // or anything before it failed.
  bool Sync();
  // The open file's descriptor, or -1.
  int fd() const;

  // Closes the file. False when anything went wrong since Open: a read or
  // write error, or the data could not be flushed.
  bool Close();

 private:
  FilePtr file_;
  bool failed_ = false;
};

}  // namespace plov
