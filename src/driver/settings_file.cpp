/*
 * Reads and writes values of the STAMP section through the profile functions and turns their
 * results into the stamp codes.
 */
#include "driver/settings_file.h"

#include <cstring>

#include "driver/profile.h"

namespace plov {

namespace {
constexpr const char* kStampSection = "STAMP";
}

int ReadStamp(const char* path, const char* key, char (&out)[kStampValueSize]) {
  out[0] = '\0';
  // ProfileRead returns 0 for an empty value just as for a missing one, so both become
  // kStampNotFound.
  if (ProfileRead(kStampSection, key, "", out, kStampValueSize, path) == 0) return kStampNotFound;
  return kStampOk;
}

int WriteStamp(const char* path, const char* key, const char* value) {
  if (path == nullptr || key == nullptr || value == nullptr) return kStampNotFound;
  if (std::strlen(value) > static_cast<size_t>(kStampValueMax)) return kStampTooLong;
  return ProfileWrite(kStampSection, key, value, path) == 1 ? kStampOk : kStampNotFound;
}

}  // namespace plov
