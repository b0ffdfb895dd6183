#pragma once
// `plovrecv export`: the stored registrations as JSON Lines, one object per
// registration, keyed by the record's field names plus customerCode and
// receivedAt.

#include <cstdio>
#include <string>
#include <string_view>

namespace plovrecv {

// Appends text as a JSON string (quotes included). Valid UTF-8 is kept; any
// byte that is not part of valid UTF-8 is read as CP437.
void AppendJsonString(std::string& out, std::string_view text);

// Writes every registration of the database at path to out, oldest first.
// Returns 0, or 1 with error set.
int ExportJsonLines(const std::string& path, std::FILE* out, std::string& error);

}  // namespace plovrecv
