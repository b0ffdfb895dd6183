#pragma once
// What the page answers: one request in, one answer out, whatever carries
// them. Who may see what (the token, the session cookie, the Host), every
// route, and the headers every answer carries.

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "plovrecv/web/dashboard_queries.h"
#include "plovrecv/web/http_auth.h"
#include "plovrecv/web/log_throttle.h"
#include "plovrecv/web/login_limiter.h"

namespace plovrecv {

struct PageRequest {
  std::string method;  // as sent: GET, HEAD, POST ...
  std::string target;  // path and query, as sent
  bool hasHost = false;
  std::string host;
  std::string authorization;
  std::string cookie;
  std::string body;
  std::string client;  // the address login tries are counted against
};

struct PageResponse {
  int status = 200;
  std::string contentType;  // none when empty
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool stream = false;  // the head of an event stream that stays open
};

struct PageAccess {
  std::string token;                      // empty: no token, only allowedHosts are answered
  std::vector<std::string> allowedHosts;  // Host values answered without a token
  bool secureCookie = false;              // the page is reached over TLS
};

class PageRoutes {
 public:
  PageRoutes(PageAccess access, std::string database, bool withReceiver, std::string chartJs);

  PageResponse Handle(const PageRequest& request);
  DashboardQueries& queries() { return queries_; }
  LogThrottle& log() { return log_; }
  // Once a minute: the login tries and the lines left out.
  void EndMinute();
  // Pages open with live updates, for /metrics.
  void SetStreams(size_t count) { streams_ = count; }

 private:
  bool Authorized(const PageRequest& request, std::string_view path, PageResponse& response);
  void Route(const PageRequest& request, std::string_view path, std::string_view query,
             PageResponse& response);
  void Login(const PageRequest& request, PageResponse& response);
  void Registrations(std::string_view query, PageResponse& response);
  void DatabaseError(PageResponse& response, const std::string& error);

  PageAccess access_;
  DashboardQueries queries_;
  bool withReceiver_;
  std::string chartJs_;
  SessionTable sessions_;
  LoginLimiter limiter_;
  LogThrottle log_;
  std::atomic<size_t> streams_{0};
};

}  // namespace plovrecv
