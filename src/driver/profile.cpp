#include "driver/profile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "card/disk_sync.h"
#include "driver/paths.h"
#include "driver/unique_name.h"
#include "pc/dos_files.h"

namespace plov {

namespace {

// The temporary copies are named PLOVINAA.AAA to PLOVINZZ.ZZZ.
constexpr const char* kTempTemplate = "PLOVINXXXXXX";
constexpr size_t kTempPrefixLength = 6;

// True for a name the temporary copies take: the prefix, two capitals, a
// point and three capitals.
bool IsCopyName(const char* name) {
  if (std::strlen(name) != kTempPrefixLength + 6) return false;
  if (std::strncmp(name, kTempTemplate, kTempPrefixLength) != 0) return false;
  const char* six = name + kTempPrefixLength;
  for (int i = 0; i < 6; ++i) {
    bool ok = i == 2 ? six[i] == '.' : (six[i] >= 'A' && six[i] <= 'Z');
    if (!ok) return false;
  }
  return true;
}

int OtherCase(int c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  return c;
}

// The scanner behind MatchInStream. When copy is given, every character read
// except the stop character is written to it right after it was read.
int Scan(DosTextStream& in, DosTextStream* copy, const char* pattern, int ignoreCase,
         int stopChar) {
  const size_t length = std::strlen(pattern);
  if (length == 0) return 1;
  size_t matched = 0;
  for (;;) {
    int c = in.Get();
    if (c == DosTextStream::kEnd) return 0;
    if (stopChar != 0 && c == stopChar) return 0;
    if (copy != nullptr) copy->Put(c);
    int want = static_cast<unsigned char>(pattern[matched]);
    if (c == want || (ignoreCase != 0 && OtherCase(c) == want)) {
      if (++matched == length) return 1;
    } else {
      matched = 0;
    }
  }
}

// Copies the rest of in to out.
void CopyRest(DosTextStream& in, DosTextStream& out) {
  for (int c = in.Get(); c != DosTextStream::kEnd; c = in.Get()) out.Put(c);
}

void WriteEntry(DosTextStream& out, const char* key, const char* value) {
  out.Write(key);
  out.Put('=');
  out.Write(value);
  out.Put('\n');
}

bool NameFits(const char* name) {
  return name != nullptr && std::strlen(name) <= static_cast<size_t>(kProfileNameMax);
}

void CopyDefault(const char* defaultValue, char* buffer, int bufferSize) {
  if (defaultValue == nullptr) return;
  size_t n = std::strlen(defaultValue);
  if (n > static_cast<size_t>(bufferSize - 1)) n = static_cast<size_t>(bufferSize - 1);
  std::memcpy(buffer, defaultValue, n);
  buffer[n] = '\0';
}

// The section and the entry, at the end of what was written so far.
void WriteSection(DosTextStream& out, const std::string& header, const char* key,
                  const char* value) {
  out.Write(header.c_str());
  out.Put('\n');
  WriteEntry(out, key, value);
}

// The temporary copy: created beside the settings file, removed again unless
// Commit put it in the settings file's place. While it is being written it
// holds a lock, which tells a live copy from one left by a killed run.
class TempCopy {
 public:
  explicit TempCopy(const char* settingsPath) : settingsPath_(settingsPath) {
    directory_ = DirectoryOfPath(settingsPath);
    std::string name = UniqueName(directory_, kTempTemplate);
    if (name.empty()) return;
    path_ = JoinPath(directory_, name);
    if (!stream.Open(path_.c_str(), 'x')) {
      path_.clear();
      return;
    }
    lock_ = pc::LockFile(path_.c_str());
  }
  ~TempCopy() {
    if (!path_.empty()) {
      stream.Close();
      std::remove(path_.c_str());
    }
    pc::CloseHandle(lock_);
  }
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;

  bool created() const { return !path_.empty(); }

  // Empties the copy to start it over.
  bool Restart() {
    if (!stream.Close()) return false;
    return stream.Open(path_.c_str(), 'w');
  }

  // Flushes the copy to the disk, closes it and renames it over the settings
  // file in one step, with the settings file's permissions, then flushes the
  // directory so that the new name survives a power cut too. False (the
  // copy is then removed and the settings file untouched) when anything
  // went wrong while writing or flushing the copy.
  bool Commit() {
    if (!stream.Sync() || !stream.Close()) return false;
    std::error_code error;
    auto status = std::filesystem::symlink_status(settingsPath_, error);
    if (!error && status.type() == std::filesystem::file_type::regular) {
      std::filesystem::permissions(path_, status.permissions(), error);
    }
    if (std::rename(path_.c_str(), settingsPath_) != 0) return false;
    path_.clear();
    // The settings file is in place by now; a directory that can't be
    // flushed (some filesystems refuse it) leaves it as safe as the system makes it.
    SyncDirectory(directory_.c_str());
    return true;
  }

  DosTextStream stream;

 private:
  const char* settingsPath_;
  std::string directory_;
  std::string path_;
  int lock_ = -1;
};

}  // namespace

int MatchInStream(DosTextStream& stream, const char* pattern, int ignoreCase, int stopChar) {
  if (pattern == nullptr) return 0;
  return Scan(stream, nullptr, pattern, ignoreCase, stopChar);
}

int ProfileRead(const char* section, const char* key, const char* defaultValue, char* buffer,
                int bufferSize, const char* path) {
  if (buffer == nullptr || bufferSize <= 0) return 0;
  buffer[0] = '\0';
  if (path == nullptr || !NameFits(section) || !NameFits(key)) {
    CopyDefault(defaultValue, buffer, bufferSize);
    return 0;
  }
  const std::string header = std::string("[") + section + "]";
  const std::string keyPattern = std::string(key) + "=";

  DosTextStream in;
  if (!in.Open(path, 'r')) {
    CopyDefault(defaultValue, buffer, bufferSize);
    return 0;
  }
  if (MatchInStream(in, header.c_str(), 0, 0) == 0 ||
      MatchInStream(in, keyPattern.c_str(), 1, '[') == 0) {
    in.Close();
    CopyDefault(defaultValue, buffer, bufferSize);
    return 0;
  }
  int length = 0;
  while (length < bufferSize) {
    int c = in.Get();
    if (c == DosTextStream::kEnd || c == '\n') break;
    buffer[length++] = static_cast<char>(c);
  }
  // A value that filled the whole buffer loses its last character to the
  // terminator.
  if (length == bufferSize) --length;
  buffer[length] = '\0';
  in.Close();
  return length;
}

int ProfileWrite(const char* section, const char* key, const char* value, const char* path) {
  if (path == nullptr || value == nullptr || !NameFits(section) || !NameFits(key)) return 0;
  const std::string header = std::string("[") + section + "]";
  const std::string keyPattern = std::string(key) + "=";

  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (error) return 0;

  TempCopy copy(path);
  if (!copy.created()) return 0;
  DosTextStream& out = copy.stream;
  if (!exists) {
    // A new file holding only the section and the entry.
    WriteSection(out, header, key, value);
    return copy.Commit() ? 1 : 0;
  }

  DosTextStream in;
  if (!in.Open(path, 'r')) return 0;
  if (Scan(in, &out, header.c_str(), 1, 0) == 0) {
    // No such section: it is appended right after the file's last character.
    // The copy is made again byte for byte, so that the lines already there
    // keep their line ends whatever they are (the scan above wrote LF-only
    // lines as CR LF).
    if (!in.Close() || !in.Open(path, 'r') || !copy.Restart()) return 0;
    for (int c = in.GetByte(); c != DosTextStream::kEnd; c = in.GetByte()) out.PutByte(c);
    if (!in.Close()) return 0;
    WriteSection(out, header, key, value);
    return copy.Commit() ? 1 : 0;
  }

  if (Scan(in, &out, keyPattern.c_str(), 0, '[') == 1) {
    // The copy ends with "key=": the new value replaces the old one, whose
    // line end is kept.
    out.Write(value);
    int c = in.Get();
    while (c != DosTextStream::kEnd && c != '\n' && c != '\r') c = in.Get();
    if (c != DosTextStream::kEnd) out.Put(c);
    CopyRest(in, out);
  } else {
    // No such key in the section: start the copy over and put the entry
    // first in the section, dropping blank lines under the header.
    if (!in.Close() || !in.Open(path, 'r') || !copy.Restart()) return 0;
    if (Scan(in, &out, header.c_str(), 1, 0) == 0) return 0;  // the file changed under us
    out.Put('\n');
    int c = in.Get();
    while (c == '\n' || c == '\r') c = in.Get();
    WriteEntry(out, key, value);
    if (c != DosTextStream::kEnd) {
      out.Put(c);
      CopyRest(in, out);
    }
  }
  if (!in.Close()) return 0;
  return copy.Commit() ? 1 : 0;
}

int RemoveStaleProfileCopies(const char* path) {
  if (path == nullptr) return 0;
  // Only the user's own regular files, and only those no live writer holds.
  return pc::RemoveUnlockedFiles(DirectoryOfPath(path), IsCopyName);
}

}  // namespace plov
