/*
 * Turns one PageRequest into one PageResponse. Handle splits the target into a decoded path and
 * the query as sent, checks the Host or the token, and lets Route pick the answer. It then adds
 * the security headers to every answer and logs the failures. The queries, the session table, the
 * login limiter and the log throttle are shared across calls, and EndMinute drains the last two
 * once a minute.
 */
#include "plovrecv/web/page_routes.h"

#include <algorithm>
#include <charconv>

#include "plovrecv/log.h"
#include "plovrecv/protocol/connection.h"
#include "plovrecv/protocol/receiver_metrics.h"
#include "plovrecv/web/dashboard_json.h"
#include "plovrecv/web/page_access.h"
#include "plovrecv/web/url_text.h"
#include "plovrecv/web/web_assets.h"

namespace plovrecv {

namespace {

// Byte bounds on the search text and on the since value, checked before either reaches the
// database.
constexpr size_t kMaxSearchLength = 100;
constexpr size_t kMaxSinceLength = 32;
constexpr const char* kJson = "application/json";

// At most 18 digits, so any accepted value fits in int64_t. Signs, trailing text and zero are
// refused, so ids and pages start at 1.
bool ParseId(std::string_view text, int64_t& id) {
  if (text.empty() || text.size() > 18) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  return ec == std::errc() && end == text.data() + text.size() && id > 0;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An ISO date or time: digits, "-", ":", "T", ".", "Z" and "+".
bool ValidSince(const std::string& text) {
  // An empty value passes, because all_of holds on no characters, so since may be left out.
  if (text.size() > kMaxSinceLength) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T' || c == '.' || c == 'Z' ||
           c == '+';
  });
}

// One of the page's own files by name: /name.html, /name.js or /name.css.
bool IsAssetPath(std::string_view path) {
  size_t dot = path.rfind('.');
  // The test dot < 2 needs at least one letter before the dot, and a slash in the name fails the
  // letter test, so no subdirectory matches. Example: /card.html passes, while /.js and /x/y.js do
  // not.
  if (path.size() < 2 || path[0] != '/' || dot == std::string_view::npos || dot < 2) return false;
  std::string_view name = path.substr(1, dot - 1);
  std::string_view extension = path.substr(dot + 1);
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }) &&
         (extension == "html" || extension == "js" || extension == "css");
}

void Fail(PageResponse& response, int status, const std::string& message) {
  response.status = status;
  response.contentType = kJson;
  response.body = ErrorJson(message);
}

bool ServeAsset(std::string_view path, PageResponse& response) {
  const WebAsset* asset = FindWebAsset(path);
  if (asset == nullptr) return false;
  response.contentType = std::string(asset->contentType);
  response.body = std::string(asset->body);
  return true;
}

// Handle calls this after routing, so every answer carries these headers, error answers and the
// login page included.
void AddCommonHeaders(PageResponse& response) {
  auto& h = response.headers;
  h.emplace_back("Content-Security-Policy",
                 "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                 "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
  h.emplace_back("X-Content-Type-Options", "nosniff");
  h.emplace_back("X-Frame-Options", "DENY");
  h.emplace_back("Referrer-Policy", "no-referrer");
  h.emplace_back("Cache-Control", "no-store");
}

}  // namespace

PageRoutes::PageRoutes(PageAccess access, std::string database, bool withReceiver,
                       std::string chartJs)
    : access_(std::move(access)),
      queries_(std::move(database)),
      withReceiver_(withReceiver),
      chartJs_(std::move(chartJs)) {}

PageResponse PageRoutes::Handle(const PageRequest& request) {
  PageResponse response;
  std::string_view target = request.target;
  // The path is percent-decoded before any comparison is made; the query is passed on as it was
  // sent.
  size_t question = target.find('?');
  std::string path = PercentDecode(target.substr(0, question), false);
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  // Without a token only the Host guards the page, so a request with no Host, or with a Host
  // outside allowedHosts, gets no further. With a token these checks are skipped and Authorized
  // decides.
  if (access_.token.empty() && !request.hasHost) {
    Fail(response, 403, "a Host header is needed");
  } else if (access_.token.empty() && !HostAllowed(request.host, access_.allowedHosts)) {
    // A name other than this machine's own: perhaps a web site's, pointed here.
    Fail(response, 421, "this page answers only to its own address");
  } else if (Authorized(request, path, response)) {
    Route(request, path, query, response);
  }
  AddCommonHeaders(response);
  // Paths only: a search text is a person's name and stays out of the log.
  // Login tries are counted instead, once a minute.
  bool loginTry = path == "/login" && (response.status == 401 || response.status == 429);
  if (response.status >= 400 && response.status != 404 && !loginTry) {
    log_.Line("http: " + Printable(request.method) + " " + Printable(path) + " " +
              std::to_string(response.status));
  }
  return response;
}

// Static files (no card data) and the login form are open to all; the rest
// needs the token or a session from the login form.
bool PageRoutes::Authorized(const PageRequest& request, std::string_view path,
                            PageResponse& response) {
  // With no token, Handle has already checked the Host, so every path is open.
  if (access_.token.empty()) return true;
  // The login form, chart.js and every asset except /, /index.html and /card.html are served to
  // anyone, so the login page can load its own files.
  if (path == "/login" || path == "/chart.js" ||
      (path != "/" && path != "/index.html" && path != "/card.html" && FindWebAsset(path))) {
    return true;
  }
  std::string_view bearer = BearerToken(request.authorization);
  // A Bearer header is compared in constant time. Failing that, the session cookie set by Login is
  // tried.
  if (!bearer.empty() && ConstantTimeEquals(bearer, access_.token)) return true;
  if (sessions_.Valid(CookieValue(request.cookie, kSessionCookie))) return true;
  // API and metrics callers get a JSON 401 with WWW-Authenticate, while a browser asking for a
  // page gets the login form with status 401.
  if (path.rfind("/api/", 0) == 0 || path == "/metrics") {
    Fail(response, 401, "a token is needed");
    response.headers.emplace_back("WWW-Authenticate", "Bearer");
  } else {
    ServeAsset("/login.html", response);
    response.status = 401;
  }
  return false;
}

void PageRoutes::Route(const PageRequest& request, std::string_view path, std::string_view query,
                       PageResponse& response) {
  constexpr std::string_view kCards = "/api/registrations/";
  std::string_view id;
  bool raw = false;
  // Example: /api/registrations/42/raw gives id 42 with raw set, and /api/registrations/42 gives
  // id 42. A bare /api/registrations/ leaves id empty and ends in 404.
  if (path.rfind(kCards, 0) == 0) {
    id = path.substr(kCards.size());
    if (id.size() > 4 && id.substr(id.size() - 4) == "/raw") {
      id.remove_suffix(4);
      raw = true;
    }
  }
  bool card = !id.empty() && AllDigits(id);
  // Unknown paths get 404 before the method is looked at, so an unknown path never gets 405.
  bool known = path == "/" || path == "/chart.js" || IsAssetPath(path) || path == "/login" ||
               path == "/api/stats" || path == "/api/registrations" || path == "/metrics" ||
               path == "/api/events" || card;
  if (!known) {
    response.status = 404;
    return;
  }
  // HEAD takes the GET route. Any other method, except POST to /login, is refused with 405 and an
  // Allow header.
  bool get = request.method == "GET" || request.method == "HEAD";
  if (path == "/login" && request.method == "POST") return Login(request, response);
  if (!get) {
    Fail(response, 405, "method not allowed");
    response.headers.emplace_back("Allow", path == "/login" ? "GET, HEAD, POST" : "GET, HEAD");
    return;
  }
  if (path == "/") {
    ServeAsset("/index.html", response);
  } else if (path == "/chart.js") {
    // chart.js is served only when its text was given to the constructor; an empty string means
    // 404.
    if (chartJs_.empty()) {
      response.status = 404;
      return;
    }
    response.contentType = "text/javascript";
    response.body = chartJs_;
  } else if (IsAssetPath(path)) {
    if (!ServeAsset(path, response)) response.status = 404;
  } else if (path == "/login") {
    ServeAsset("/login.html", response);
  } else if (path == "/api/stats") {
    DashboardStats stats;
    std::string error;
    if (!queries_.Stats(UtcToday(), stats, error)) return DatabaseError(response, error);
    response.contentType = kJson;
    response.body = StatsJson(stats);
  } else if (path == "/api/registrations") {
    Registrations(query, response);
  } else if (path == "/api/events") {
    // The newest registration's id whenever it changes; the connection
    // carries the stream on.
    response.contentType = "text/event-stream";
    // The body stays empty here, and no database read is made for the head of the stream.
    response.stream = true;
  } else if (card) {
    int64_t number = 0;
    // An id of digits that fails ParseId, such as zero or more than 18 digits, is answered as a
    // missing card rather than as a bad request.
    if (!ParseId(id, number)) return Fail(response, 404, "no such card");
    std::string error;
    if (raw) {
      std::optional<std::string> file;
      if (!queries_.RawFile(number, file, error)) return DatabaseError(response, error);
      if (!file) return Fail(response, 404, "no such card");
      // The raw file is sent as a download named after its number, for example card-42.txt.
      response.headers.emplace_back("Content-Disposition", "attachment; filename=\"card-" +
                                                               std::to_string(number) + ".txt\"");
      response.contentType = "application/octet-stream";
      response.body = std::move(*file);
    } else {
      std::optional<CardDetail> detail;
      if (!queries_.Card(number, detail, error)) return DatabaseError(response, error);
      if (!detail) return Fail(response, 404, "no such card");
      response.contentType = kJson;
      response.body = CardJson(*detail);
    }
  } else if (path == "/metrics") {
    DashboardStats stats;
    std::string error;
    if (!queries_.Stats(UtcToday(), stats, error)) return DatabaseError(response, error);
    // Prometheus text format: each gauge has HELP and TYPE lines and ends in a newline, so the
    // receiver's counters can follow straight after.
    std::string text =
        "# HELP plovrecv_registrations Registrations in the database.\n"
        "# TYPE plovrecv_registrations gauge\nplovrecv_registrations " +
        std::to_string(stats.total) +
        "\n# HELP plovrecv_registrations_resent Re-sends recorded in the database.\n"
        "# TYPE plovrecv_registrations_resent gauge\nplovrecv_registrations_resent " +
        std::to_string(stats.resends) +
        "\n# HELP plovrecv_page_streams Pages open with live updates.\n"
        "# TYPE plovrecv_page_streams gauge\nplovrecv_page_streams " +
        std::to_string(streams_.load()) + "\n";
    // The PLOV counters are added only when withReceiver_ is set.
    if (withReceiver_) text += Metrics().Text();
    response.contentType = "text/plain; version=0.0.4";
    response.body = std::move(text);
  }
}

void PageRoutes::Login(const PageRequest& request, PageResponse& response) {
  // The limiter is asked before the token is read, so a refused try costs no comparison and is not
  // counted as wrong.
  if (!limiter_.Allow(request.client)) {
    Fail(response, 429, "too many login tries; wait a moment");
    response.headers.emplace_back("Retry-After", "1");
    return;
  }
  std::string given = FormValue(request.body, "token");
  // Without a token no login can succeed: every try is counted as wrong and gets the form again
  // with 401.
  if (access_.token.empty() || !ConstantTimeEquals(given, access_.token)) {
    limiter_.Wrong();
    ServeAsset("/login.html", response);
    response.status = 401;
    return;
  }
  // A 303 makes the browser follow with a GET of /. The cookie is HttpOnly and SameSite=Strict,
  // and it is marked Secure only when the page is reached over TLS.
  response.status = 303;
  response.headers.emplace_back("Location", "/");
  response.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" +
                                                  sessions_.Create() +
                                                  "; Path=/; HttpOnly; SameSite=Strict" +
                                                  (access_.secureCookie ? "; Secure" : ""));
}

void PageRoutes::Registrations(std::string_view query, PageResponse& response) {
  RegistrationQuery registrations;
  registrations.since = QueryValue(query, "since");
  registrations.text = QueryValue(query, "q");
  std::string page = QueryValue(query, "page");
  int64_t number = 1;
  // page defaults to 1. Zero, signs and anything other than digits are refused.
  if (!page.empty() && !ParseId(page, number))
    return Fail(response, 400, "page is a number from 1");
  if (!ValidSince(registrations.since)) return Fail(response, 400, "since is an ISO date or time");
  if (registrations.text.size() > kMaxSearchLength) {
    return Fail(response, 400, "the search text is too long");
  }
  if (!IsUtf8Text(registrations.text)) return Fail(response, 400, "the search text is not text");
  // The page is clamped to a million so the narrowing cast to int cannot overflow. A page of 10^17
  // becomes 1000000.
  registrations.page = static_cast<int>(std::min<int64_t>(number, 1000000));
  RegistrationPage result;
  std::string error;
  if (!queries_.Registrations(registrations, result, error)) return DatabaseError(response, error);
  response.contentType = kJson;
  response.body = RegistrationPageJson(result);
}

// The database's own error goes only to the throttled log; the client sees a fixed message with
// status 503.
void PageRoutes::DatabaseError(PageResponse& response, const std::string& error) {
  log_.Line("http: database: " + error);
  Fail(response, 503, "the database cannot be read");
}

// The login summary is logged directly, outside the throttle. Then the throttle's minute is
// closed, which may log one more line.
void PageRoutes::EndMinute() {
  std::string logins = limiter_.TakeSummary();
  if (!logins.empty()) Log("%s", logins.c_str());
  log_.EndMinute();
}

}  // namespace plovrecv
