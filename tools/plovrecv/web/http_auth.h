#pragma once
// Who may see the page: the secret read from the token file, sent as
// "Authorization: Bearer ..." or traded once on the login form for a session
// cookie. The secret is never compared in a way that leaks its length or
// prefix through timing, and never written to the log.

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace plovrecv {

inline constexpr size_t kMinTokenLength = 16;
inline constexpr const char* kSessionCookie = "plovrecv_session";

// Reads the secret (its first line, surrounding blanks dropped); false and
// error when the file cannot be read or the secret is shorter than
// kMinTokenLength.
bool LoadToken(const std::string& path, std::string& token, std::string& error);

// Whether users other than the file's owner may read or change it.
bool TokenFileShared(const std::string& path);

// Compares in time that depends only on the lengths, not on where they differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// The token of an "Authorization: Bearer TOKEN" header (the scheme's name in
// any case), or "".
std::string_view BearerToken(std::string_view authorization);
// The value of one cookie in a Cookie header, or "".
std::string_view CookieValue(std::string_view header, std::string_view name);
// The value of one field of an application/x-www-form-urlencoded body,
// decoded, or "".
std::string FormValue(std::string_view body, std::string_view name);

// Sessions handed out by the login form: random ids, a bounded number, each
// for a limited time.
class SessionTable {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kMaxSessions = 64;
  static constexpr std::chrono::hours kLifetime{12};

  // A new session id (64 hex digits), valid for kLifetime from now; the
  // oldest session makes room. (Tests give the time.)
  std::string Create(Clock::time_point now = Clock::now());
  bool Valid(std::string_view id, Clock::time_point now = Clock::now());

 private:
  struct Session {
    std::string id;
    Clock::time_point expires;
  };
  std::mutex mutex_;
  std::deque<Session> sessions_;
};

}  // namespace plovrecv
