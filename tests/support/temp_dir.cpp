/*
 * Creates and removes a per-test scratch directory and gives byte-exact file helpers for it. The
 * constructor makes a uniquely named directory under the system temp path. The destructor deletes
 * it with all its contents. Listing gives a stable, sorted view of what a test left behind.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testing_pc {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "plovtestXXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's own writable
  // buffer; the filled-in pattern becomes the path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps removal failures from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::WriteBytes(const std::string& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempDir::Listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::ostringstream out;
  // Names are joined by single spaces, so an empty directory gives an empty string.
  for (size_t i = 0; i < names.size(); ++i) out << (i ? " " : "") << names[i];
  return out.str();
}

}  // namespace testing_pc
