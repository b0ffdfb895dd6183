#pragma once
// The settings file: a text file of "[section]" header lines and key=value
// lines, read and rewritten as a character stream with a small pattern
// scanner rather than parsed into lines. A write never edits the file in
// place, not even the first one: a complete new copy is made beside the
// file, flushed to the disk and then renamed over it (a symbolic link there
// is replaced, never written through).
//
// Case rules: reading respects the case of the section header and ignores
// the case of the key; writing ignores the case of the header and respects
// the case of the key.

#include "card/dos_text.h"

namespace plov {

inline constexpr int kProfileNameMax = 78;  // section and key names

// Scans the stream for the pattern. Returns 1 when found (the stream then
// stands right after it) and 0 at the end of the stream or when stopChar (0
// for none) is read; the stop character is consumed. After a mismatch the
// scan starts over with the next character, so "ccounts=" holds no match for
// "counts=" while "xcounts=" does.
int MatchInStream(DosTextStream& stream, const char* pattern, int ignoreCase, int stopChar);

// Reads the value of key in section into buffer (bufferSize bytes, so at
// most bufferSize - 1 characters; longer values are cut) and returns its
// length. When the file, the section or the key can't be found, the buffer
// gets the default and the result is 0.
int ProfileRead(const char* section, const char* key, const char* defaultValue, char* buffer,
                int bufferSize, const char* path);

// Removes the temporary copies that a write cut short (the process killed)
// left beside the settings file at path: only regular files of the user's
// with the copies' names that no write in progress holds. Returns how many
// were removed.
int RemoveStaleProfileCopies(const char* path);

// Gives key in section the value: replaces the value of the first matching
// key of the section, or inserts the entry as the first line of the section,
// or appends the section to the file, or creates the file. Returns 1 when
// the file now holds the key with the value, 0 when it can't be written (the
// file is then unchanged).
int ProfileWrite(const char* section, const char* key, const char* value, const char* path);

}  // namespace plov
