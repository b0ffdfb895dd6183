#include "driver/unique_name.h"

#include <filesystem>
#include <system_error>

#include "driver/paths.h"

namespace plov {

namespace {

constexpr size_t kTemplateXs = 6;
constexpr int kLetters = 26;
// Five letters: 26^5 names.
constexpr long kNameCount = 26L * 26 * 26 * 26 * 26;

// The six characters that stand for the X's in the index-th name.
void FillSuffix(long index, char* six) {
  char letters[5];
  for (int i = 4; i >= 0; --i) {
    letters[i] = static_cast<char>('A' + index % kLetters);
    index /= kLetters;
  }
  six[0] = letters[0];
  six[1] = letters[1];
  six[2] = '.';
  six[3] = letters[2];
  six[4] = letters[3];
  six[5] = letters[4];
}

}  // namespace

std::string UniqueName(std::string_view directory, std::string_view nameTemplate) {
  if (nameTemplate.size() < kTemplateXs) return {};
  std::string_view tail = nameTemplate.substr(nameTemplate.size() - kTemplateXs);
  if (tail != "XXXXXX") return {};

  std::string name(nameTemplate);
  char* six = name.data() + name.size() - kTemplateXs;
  for (long index = 0; index < kNameCount; ++index) {
    FillSuffix(index, six);
    std::error_code error;
    std::filesystem::file_status status =
        std::filesystem::symlink_status(JoinPath(directory, name), error);
    if (status.type() == std::filesystem::file_type::not_found) return name;
    // Anything but "exists" means the directory can't be searched: no answer.
    if (error) return {};
  }
  return {};
}

}  // namespace plov
