/*
 * Two DOS text file classes, each over one stdio file. DosTextWriter writes whole strings
 * unbuffered, turns each line feed into CR LF and reports how many characters landed.
 * DosTextStream reads and writes a character at a time with the same translation, and also handles
 * raw bytes. Both keep a failed flag that Close reports.
 */
#include "card/dos_text.h"

#include <cstdarg>
#include <string>

#include "card/disk_sync.h"
#include "pc/dos_files.h"
#include "util/format.h"

namespace plov {

bool DosTextWriter::Open(const char* path) {
  // Drops any file already open, so reopening never keeps the old one.
  file_.reset();
  failed_ = false;
  if (path == nullptr) return false;
  file_.reset(pc::CreateForWriting(path, pc::CreateMode::kTruncate));
  if (!file_) return false;
  // Unbuffered, so that each write reports what really reached the file.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  return true;
}

size_t DosTextWriter::Write(std::string_view text) {
  if (!file_) return 0;
  std::string bytes;
  // Reserves room for one CR per eight characters; more line feeds just make the string grow.
  bytes.reserve(text.size() + text.size() / 8 + 2);
  for (char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
  if (written == bytes.size()) return text.size();
  failed_ = true;
  // Count back the characters whose every byte was stored.
  size_t chars = 0;
  size_t used = 0;
  // For example, for "ab\n" with 3 of 4 bytes stored, a and b count but the line feed, missing its
  // LF byte, does not, giving 2.
  for (char c : text) {
    used += c == '\n' ? 2 : 1;
    if (used > written) break;
    ++chars;
  }
  return chars;
}

bool DosTextWriter::Printf(const char* format, ...) {
  if (!file_) return false;
  std::string text;
  va_list args;
  va_start(args, format);
  const bool formatted = util::AppendFormatV(text, format, args);
  va_end(args);
  if (!formatted) {
    failed_ = true;
    return false;
  }
  return Write(text) == text.size();
}

bool DosTextWriter::Close() {
  if (!file_) return false;
  bool ok = !failed_;
  // release hands the file to fclose so the holder does not close it again; a second Close then
  // returns false.
  if (std::fclose(file_.release()) != 0) ok = false;
  return ok;
}

bool DosTextStream::Open(const char* path, char mode) {
  // Any file already open is closed first, and the result of that close is dropped.
  Close();
  failed_ = false;
  if (path == nullptr) return false;
  switch (mode) {
    case 'r':
      file_.reset(std::fopen(path, "rb"));
      break;
    case 'w':
      file_.reset(pc::CreateForWriting(path, pc::CreateMode::kTruncate));
      break;
    case 'x':
      file_.reset(pc::CreateForWriting(path, pc::CreateMode::kExclusive));
      break;
    case 'a':
      file_.reset(pc::CreateForWriting(path, pc::CreateMode::kAppend));
      break;
    default:
      return false;
  }
  return file_ != nullptr;
}

int DosTextStream::Get() {
  if (!file_) return kEnd;
  int c = std::getc(file_.get());
  // CR LF reads as LF; a lone CR is returned and the byte after it is put back, so "a\r\nb" reads
  // a, LF, b.
  if (c == '\r') {
    int next = std::getc(file_.get());
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file_.get());
  }
  if (c == EOF && std::ferror(file_.get())) failed_ = true;
  return c;
}

void DosTextStream::Put(int c) {
  if (!file_) {
    failed_ = true;
    return;
  }
  if (c == '\n' && std::putc('\r', file_.get()) == EOF) failed_ = true;
  if (std::putc(c, file_.get()) == EOF) failed_ = true;
}

int DosTextStream::GetByte() {
  if (!file_) return kEnd;
  int c = std::getc(file_.get());
  if (c == EOF && std::ferror(file_.get())) failed_ = true;
  return c;
}

void DosTextStream::PutByte(int c) {
  if (!file_ || std::putc(c, file_.get()) == EOF) failed_ = true;
}

void DosTextStream::Write(const char* text) {
  for (; *text != '\0'; ++text) Put(static_cast<unsigned char>(*text));
}

bool DosTextStream::Sync() {
  if (!file_) return false;
  // The stdio buffer must reach the descriptor before the flush to disk, and a failed fflush skips
  // that flush.
  if (std::fflush(file_.get()) != 0 || SyncToDisk(pc::FileHandle(file_.get())) != 0) failed_ = true;
  return !failed_;
}

int DosTextStream::fd() const {
  return file_ ? pc::FileHandle(file_.get()) : -1;
}

bool DosTextStream::Close() {
  // Without a file, this still reports errors such as a Put made when no file was open.
  if (!file_) return !failed_;
  bool ok = !failed_ && !std::ferror(file_.get());
  if (std::fclose(file_.release()) != 0) ok = false;
  failed_ = false;
  return ok;
}

}  // namespace plov
