#pragma once
// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_pc {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in the directory, as text.
  std::string File(std::string_view name) const { return (path_ / name).string(); }

  static void WriteBytes(const std::string& file, std::string_view bytes);
  static std::string ReadBytes(const std::string& file);
  // The names in the directory, sorted.
  std::string Listing() const;

 private:
  std::filesystem::path path_;
};

}  // namespace testing_pc
