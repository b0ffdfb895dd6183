#pragma once
// `plovrecv export`: the stored registrations, oldest first, as JSON Lines
// (one object per registration) or as CSV (RFC 4180: a header row, CR LF line
// ends, a field with a comma, quote or line break quoted). Keys and columns:
// the record's field names, customerCode, receivedAt, then phoneDisplay and
// purchaseDateIso (null or empty when the stored value is no phone number or
// no date). Values are the card's bytes read as CP437 and written as UTF-8,
// trimmed of the card's fixed-width padding unless raw is set. In CSV, a
// value that starts with =, +, -, @, a tab or CR gets a leading ' so that a
// spreadsheet shows it as text instead of running it as a formula; raw keeps
// the values as stored. Rows are streamed: memory stays the same for any
// number of them. JSON is written as json_text.h says.

#include <cstdio>
#include <string>
#include <string_view>

namespace plovrecv {

enum class ExportFormat { kJsonLines, kCsv };

struct ExportOptions {
  ExportFormat format = ExportFormat::kJsonLines;
  std::string since;  // only rows received at or after this UTC time; empty: all
  bool raw = false;   // keep the padding and leave CSV values as stored
};

// Appends text as one CSV field, quoted when it holds a comma, a quote, CR or
// LF (quotes doubled inside).
void AppendCsvField(std::string& out, std::string_view text);

// Whether a spreadsheet would take a CSV value as a formula: it starts with
// =, +, -, @, a tab or CR.
bool StartsLikeFormula(std::string_view text);

// Checks and normalises an ISO 8601 UTC time for --since: "2026-12-12",
// "2026-12-12T13:45", "2026-12-12T13:45:00", "...00.123", each with or
// without a trailing Z. False when it is none of these.
bool NormaliseSince(std::string_view text, std::string& since);

// Writes the registrations of db (an SQLite path or a PostgreSQL URI) to out.
// Returns 0, or 1 with error set.
int ExportRegistrations(const std::string& db, const ExportOptions& options, std::FILE* out,
                        std::string& error);

}  // namespace plovrecv
