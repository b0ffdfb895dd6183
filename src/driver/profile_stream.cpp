/*
 * Opens the file in binary mode and translates line ends by hand. A failure flag, set by Get and
 * Put, is reported by Close and then reset.
 */
#include "driver/profile_stream.h"

namespace plov {

bool ProfileStream::Open(const char* path, char mode) {
  // Reopening drops the previous file and its errors, so a failure on one file never carries over
  // to the next.
  Close();
  failed_ = false;
  const char* how = nullptr;
  switch (mode) {
    case 'r':
      how = "rb";
      break;
    case 'w':
      how = "wb";
      break;
    case 'x':
      how = "wbx";
      break;
    case 'a':
      how = "ab";
      break;
    default:
      return false;
  }
  file_.reset(std::fopen(path, how));
  return file_ != nullptr;
}

int ProfileStream::Get() {
  if (!file_) return kEnd;
  int c = std::getc(file_.get());
  // For example, bytes "a\r\nb" read as 'a', '\n', 'b'. In "a\rb" the CR is kept, and a CR that
  // ends the file comes back as CR.
  if (c == '\r') {
    int next = std::getc(file_.get());
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file_.get());
  }
  if (c == EOF && std::ferror(file_.get())) failed_ = true;
  return c;
}

void ProfileStream::Put(int c) {
  if (!file_) {
    failed_ = true;
    return;
  }
  if (c == '\n' && std::putc('\r', file_.get()) == EOF) failed_ = true;
  if (std::putc(c, file_.get()) == EOF) failed_ = true;
}

void ProfileStream::Write(const char* text) {
  for (; *text != '\0'; ++text) Put(static_cast<unsigned char>(*text));
}

bool ProfileStream::Close() {
  if (!file_) return !failed_;
  bool ok = !failed_ && !std::ferror(file_.get());
  if (std::fclose(file_.release()) != 0) ok = false;
  failed_ = false;
  return ok;
}

}  // namespace plov
