#pragma once
// The settings file's text stream: DOS text, read and written a character at
// a time. Reading turns CR LF into LF; writing turns LF into CR LF. Every
// other byte, a lone CR among them, passes unchanged.

#include <cstdio>
#include <memory>

namespace plov {

class ProfileStream {
 public:
  static constexpr int kEnd = EOF;

  ProfileStream() = default;

  // Opens the file: "r" to read, "w" to create or empty, "x" to create a file
  // that must not exist yet, "a" to append. False when it can't be opened.
  bool Open(const char* path, char mode);
  bool isOpen() const { return file_ != nullptr; }

  // The next character, or kEnd at the end of the file (or on a read error).
  int Get();
  void Put(int c);
  void Write(const char* text);

  // Closes the file. False when anything went wrong since Open: a read or
  // write error, or the data could not be flushed.
  bool Close();

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  bool failed_ = false;
};

}  // namespace plov
