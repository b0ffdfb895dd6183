#pragma once
// The answer to a person's access request: every registration a customer
// code or an e-mail address selects, with every value stored for it, as one
// JSON document:
//
//   {"selection": {"customerCode": "..."}, "exportedAt": "...", "count": N,
//    "registrations": [{"id": 1, "receivedAt": "...", ..., "rawFile": "<base64>",
//                       "resendCount": 0, "lastResentAt": null, ...}]}
//
// Each registration's keys are the table's column names. Numbers are JSON
// numbers, text is UTF-8, NULL is null, and the card's raw file is its exact
// bytes in base64.

#include <cstdio>
#include <string>
#include <string_view>

#include "plovrecv/store/store_erase.h"

namespace plovrecv {

// Standard base64 (RFC 4648) with padding.
std::string Base64(std::string_view bytes);

// Writes the selected registrations of db to out. Returns 0, or 1 with error
// set; count gets how many were written.
int ExportPerson(const std::string& db, const Selection& selection, std::FILE* out, size_t& count,
                 std::string& error);

}  // namespace plovrecv
