#pragma once
// The program's own use of the settings file: section "STAMP", keys such as
// "counts" (the run counters) and "name" (the product name).

namespace plov {

inline constexpr int kStampValueSize = 80;  // read buffer: 79 characters come back
inline constexpr int kStampValueMax = 80;   // longest value written

inline constexpr int kStampOk = 0;
inline constexpr int kStampNotFound = 101;  // also: the file can't be written
inline constexpr int kStampTooLong = 111;

// Reads key of section "STAMP" into out. 0 when a non-empty value was read;
// 101 when the file, section or key is missing or the value is empty (out
// is then empty).
int ReadStamp(const char* path, const char* key, char (&out)[kStampValueSize]);

// Writes key of section "STAMP". 0 when written, 101 when the file can't be
// written, 111 when the value is longer than 80 characters (nothing written).
int WriteStamp(const char* path, const char* key, const char* value);

}  // namespace plov
