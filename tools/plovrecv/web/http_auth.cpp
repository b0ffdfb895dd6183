/*
 * Supports the dashboard's sign-in. A token is loaded from a file and compared with what a request
 * presents, using a comparison that always covers the longer input in full. Helpers pull the
 * presented value out of an Authorization header, a Cookie header or a form body. Sessions get ids
 * of 64 hex characters made from 32 random bytes, kept in creation order with an expiry under a
 * mutex.
 */
#include "plovrecv/web/http_auth.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "plovrecv/web/url_text.h"

namespace plovrecv {

bool LoadToken(const std::string& path, std::string& token, std::string& error) {
  // errno is cleared first, so a failure that sets no errno reports "cannot be opened" rather than
  // a stale error.
  errno = 0;
  std::ifstream file(path);
  if (!file) {
    error = "cannot read the token file " + path + ": " +
            (errno != 0 ? std::strerror(errno) : "cannot be opened");
    return false;
  }
  std::string line;
  // Only the first line counts. Blanks, tabs and carriage returns around it are trimmed, so a file
  // with CRLF endings still works.
  std::getline(file, line);
  size_t begin = line.find_first_not_of(" \t\r");
  size_t end = line.find_last_not_of(" \t\r");
  token = begin == std::string::npos ? "" : line.substr(begin, end - begin + 1);
  if (token.size() < kMinTokenLength) {
    error = "the token in " + path + " is shorter than " + std::to_string(kMinTokenLength) +
            " characters";
    token.clear();
    return false;
  }
  return true;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  size_t length = std::max(a.size(), b.size());
  // A length mismatch is recorded at the start, and the loop still runs over the longer length,
  // padding the shorter string with zeros.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < length; ++i) {
    auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

std::string_view BearerToken(std::string_view authorization) {
  // The scheme's name is in any case; one or more spaces follow it.
  constexpr std::string_view kScheme = "bearer";
  // The scheme must be followed by at least one more character, and that character must be a
  // space. "Bearer abc" passes, while "Bearerabc" and "Bearer" alone give an empty view.
  if (authorization.size() <= kScheme.size() || authorization[kScheme.size()] != ' ') return {};
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(authorization[i])) != kScheme[i]) return {};
  }
  std::string_view token = authorization.substr(kScheme.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  return token;
}

bool TokenFileShared(const std::string& path) {
  struct stat info {};
  // The result is true when the group or others hold any permission bit, and false when stat
  // fails.
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

std::string_view CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t semicolon = header.find(';');
    std::string_view pair = header.substr(0, semicolon);
    header =
        semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // The name must match exactly, case included, and be followed by '='. The first matching pair
    // wins.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
  }
  return {};
}

std::string FormValue(std::string_view body, std::string_view name) {
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=') {
      // Unlike cookie pairs, form pairs are not stripped of leading spaces.
      return PercentDecode(pair.substr(name.size() + 1), true);
    }
  }
  return {};
}

std::string SessionTable::Create(Clock::time_point now) {
  std::array<unsigned char, 32> bytes{};
  size_t got = 0;
  while (got < bytes.size()) {
    // The loop repeats until all 32 bytes are filled, retrying after a short read or a failed
    // call.
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 0xF]);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // When the table is full, the oldest session is dropped, expired or not. Expired entries
  // otherwise stay until they are pushed out.
  if (sessions_.size() >= kMaxSessions) sessions_.pop_front();
  sessions_.push_back({id, now + kLifetime});
  return id;
}

bool SessionTable::Valid(std::string_view id, Clock::time_point now) {
  if (id.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  bool found = false;
  for (const auto& session : sessions_) {
    // Every session is compared, so that the time says nothing about which.
    found = ConstantTimeEquals(session.id, id) && session.expires > now ? true : found;
  }
  return found;
}

}  // namespace plovrecv
