/*
 * Serves the dashboard over HTTP with cpp-httplib: embedded pages, JSON answers built from
 * DashboardQueries, the raw card file and metrics text. DashboardServer::Start runs Impl's
 * Configure (the token or loopback check, limits, headers, logging, the auth hook, routes), then
 * Bind, then listens on its own thread while a second thread counts the cards once. Whenever a
 * token is loaded, a pre-routing hook checks each request before its route runs. Stop joins the
 * warm-up thread, waits until the listener has started or ended, stops it and joins it; the
 * destructor does the same.
 */
#include "http_server.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "connection.h"
#include "dashboard_json.h"
#include "dashboard_queries.h"
#include "http_auth.h"
#include "log.h"
#include "receiver_metrics.h"
#include "web_assets.h"

namespace plovrecv {

namespace {

constexpr size_t kMaxBody = 4096;  // the login form is all that is ever posted
constexpr size_t kMaxSearchLength = 100;
constexpr size_t kMaxSinceLength = 32;
constexpr time_t kReadTimeoutSeconds = 5;  // a client that sends slower is dropped
constexpr time_t kWriteTimeoutSeconds = 5;
constexpr time_t kKeepAliveSeconds = 2;

bool ParseId(const std::string& text, int64_t& id) {
  // At most 18 digits always fits int64_t (up to about 9.2e18), so from_chars cannot overflow; a
  // trailing byte, a negative value or 0 is rejected.
  if (text.empty() || text.size() > 18) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  return ec == std::errc() && end == text.data() + text.size() && id > 0;
}

// An ISO date or time: digits, "-", ":", "T", ".", "Z" and "+".
bool ValidSince(const std::string& text) {
  // Only length and characters are checked, so "12-T" passes; the text goes into the query as
  // given.
  if (text.size() > kMaxSinceLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T' || c == '.' || c == 'Z' ||
          c == '+')) {
      return false;
    }
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // An unreadable file and an empty one both give "".
  if (!file) return {};
  std::ostringstream body;
  body << file.rdbuf();
  return body.str();
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

class DashboardServer::Impl {
 public:
  Impl(HttpOptions options, std::string database)
      : options_(std::move(options)), queries_(std::move(database)) {}

  bool Configure(std::string& error) {
    // With a token file any host may be used; without one only a loopback host, since every
    // request would then pass Authorized.
    if (!options_.tokenFile.empty()) {
      if (!LoadToken(options_.tokenFile, token_, error)) return false;
    } else if (!IsLoopbackHost(options_.host)) {
      error = "the page on " + options_.host +
              " would show people's names to anyone who can reach it; give "
              "--http-token-file PATH or serve it on 127.0.0.1";
      return false;
    }
    chartJs_ = ReadFile(PLOVRECV_CHARTJS);
    // chartJs_ stays empty, and /chart.js then answers 404.
    if (chartJs_.empty()) Log("http: cannot read %s; the page shows no charts", PLOVRECV_CHARTJS);

    int threads = options_.threads;
    // httplib calls new_task_queue to create its worker pool; the lambda captures the count, not
    // this.
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_payload_max_length(kMaxBody);
    server_.set_read_timeout(kReadTimeoutSeconds, 0);
    server_.set_write_timeout(kWriteTimeoutSeconds, 0);
    server_.set_keep_alive_timeout(kKeepAliveSeconds);
    // Headers and body go out in separate writes: without this, the second
    // answer on a kept-alive connection waits for the client's delayed ACK.
    server_.set_tcp_nodelay(true);
    server_.set_default_headers({
        {"Content-Security-Policy",
         "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
         "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    });
    // Paths only: a search text is a person's name and stays out of the log.
    server_.set_logger([](const httplib::Request& request, const httplib::Response& response) {
      // Successes and 404s are left out of the log; method and path pass through Printable first.
      if (response.status >= 400 && response.status != 404) {
        Log("http: %s %s %d", Printable(request.method).c_str(), Printable(request.path).c_str(),
            response.status);
      }
    });
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
          response.status = 500;
          response.set_content(ErrorJson("internal error"), "application/json");
        });
    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          // Unhandled lets routing go on; Handled sends the 401 that Authorized already filled in.
          return Authorized(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                               : httplib::Server::HandlerResponse::Handled;
        });
    Routes();
    return true;
  }

  bool Bind(uint16_t& bound) {
    uint16_t port = options_.port;
    if (port == 0) {
      // Port 0 asks for any free port; bind_to_any_port returns it, or a value not above 0 on
      // failure.
      int any = server_.bind_to_any_port(options_.host);
      if (any <= 0) return false;
      bound = static_cast<uint16_t>(any);
      return true;
    }
    bound = port;
    return server_.bind_to_port(options_.host, port);
  }
  void Run() {
    // Blocks until stop() ends the loop or listening fails; finished_ then lets Stop stop waiting.
    server_.listen_after_bind();
    finished_ = true;
  }
  // Counts the stored cards once before the first visitor asks, so that the
  // first overview is as quick as the later ones.
  void WarmUp() {
    // Runs on its own thread so Start returns at once; JoinWarmUp must run before this object
    // goes, since the thread uses queries_.
    warmUp_ = std::thread([this] {
      DashboardStats stats;
      std::string error;
      auto start = std::chrono::steady_clock::now();
      if (!queries_.Stats(UtcToday(), stats, error)) {
        Log("http: database: %s", error.c_str());
        return;
      }
      Log("http: %lld registrations counted in %.0f ms", static_cast<long long>(stats.total),
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    });
  }
  void JoinWarmUp() {
    if (warmUp_.joinable()) warmUp_.join();
  }
  void Stop() {
    // stop() acts only once the server runs: wait for it to start or end.
    while (!server_.is_running() && !finished_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_.stop();
  }
  const HttpOptions& options() const { return options_; }

 private:
  // Static files (no card data) and the login form are open to all; the
  // rest needs the token or a session from the login form.
  bool Authorized(const httplib::Request& request, httplib::Response& response) {
    // No token means Configure accepted a loopback host, so every request passes.
    if (token_.empty()) return true;
    const std::string& path = request.path;
    // Assets are open except "/", index.html and card.html, which need a token or session like the
    // API.
    if (path == "/login" || path == "/chart.js" ||
        (path != "/" && path != "/index.html" && path != "/card.html" && FindWebAsset(path))) {
      return true;
    }
    // The views point into these copies of the headers.
    const std::string authorization = request.get_header_value("Authorization");
    const std::string cookies = request.get_header_value("Cookie");
    std::string_view bearer = BearerToken(authorization);
    // A bearer token equal to token_ or a valid session cookie admits the request.
    if (!bearer.empty() && ConstantTimeEquals(bearer, token_)) return true;
    if (sessions_.Valid(CookieValue(cookies, kSessionCookie))) return true;
    response.status = 401;
    // API and metrics callers get JSON and a Bearer challenge; a browser asking for a page gets
    // the login form, still with status 401.
    if (path.rfind("/api/", 0) == 0 || path == "/metrics") {
      response.set_header("WWW-Authenticate", "Bearer");
      response.set_content(ErrorJson("a token is needed"), "application/json");
    } else {
      ServeAsset("/login.html", response);
      response.status = 401;
    }
    return false;
  }

  bool ServeAsset(std::string_view path, httplib::Response& response) {
    const WebAsset* asset = FindWebAsset(path);
    if (asset == nullptr) return false;
    // The body is copied out of the embedded asset for each response.
    response.set_content(std::string(asset->body), std::string(asset->contentType).c_str());
    return true;
  }

  static void Fail(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(ErrorJson(message), "application/json");
  }

  void DatabaseError(httplib::Response& response, const std::string& error) {
    Log("http: database: %s", error.c_str());
    // The database error goes to the log only; the client sees a fixed 503 message.
    Fail(response, 503, "the database cannot be read");
  }

  void Routes() {
    server_.Get("/", [this](const httplib::Request&, httplib::Response& response) {
      ServeAsset("/index.html", response);
    });
    server_.Get("/chart.js", [this](const httplib::Request&, httplib::Response& response) {
      if (chartJs_.empty()) {
        response.status = 404;
        return;
      }
      response.set_content(chartJs_, "text/javascript");
    });
    // Matches one lowercase name ending .html, .js or .css; a name not among the embedded assets
    // is 404.
    server_.Get(R"(/[a-z_]+\.(html|js|css))",
                [this](const httplib::Request& request, httplib::Response& response) {
                  if (!ServeAsset(request.path, response)) response.status = 404;
                });
    server_.Get("/login", [this](const httplib::Request&, httplib::Response& response) {
      ServeAsset("/login.html", response);
    });
    server_.Post("/login", [this](const httplib::Request& request, httplib::Response& response) {
      std::string given = FormValue(request.body, "token");
      // With no token configured every POST is refused, so no session can be created without one.
      if (token_.empty() || !ConstantTimeEquals(given, token_)) {
        ServeAsset("/login.html", response);
        response.status = 401;
        return;
      }
      // The cookie is HttpOnly and SameSite=Strict, and with no Max-Age or Expires it lasts for
      // the browser session.
      response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + sessions_.Create() +
                                            "; Path=/; HttpOnly; SameSite=Strict");
      // 303 makes the browser fetch "/" with GET after the POST.
      response.set_redirect("/", 303);
    });
    server_.Get("/api/stats", [this](const httplib::Request&, httplib::Response& response) {
      DashboardStats stats;
      std::string error;
      if (!queries_.Stats(UtcToday(), stats, error)) return DatabaseError(response, error);
      response.set_content(StatsJson(stats), "application/json");
    });
    server_.Get("/api/registrations",
                [this](const httplib::Request& request, httplib::Response& response) {
                  RegistrationQuery query;
                  query.since = request.get_param_value("since");
                  query.text = request.get_param_value("q");
                  std::string page = request.get_param_value("page");
                  int64_t number = 1;
                  // An absent page means page 1; "0", "-1" or text fail ParseId and answer 400.
                  if (!page.empty() && !ParseId(page, number)) {
                    return Fail(response, 400, "page is a number from 1");
                  }
                  if (!ValidSince(query.since)) {
                    return Fail(response, 400, "since is an ISO date or time");
                  }
                  if (query.text.size() > kMaxSearchLength) {
                    return Fail(response, 400, "the search text is too long");
                  }
                  // ParseId allows up to 18 digits; capping at 1000000 keeps the cast to int
                  // exact, so page=5000000000 asks for page 1000000.
                  query.page = static_cast<int>(std::min<int64_t>(number, 1000000));
                  RegistrationPage result;
                  std::string error;
                  if (!queries_.Registrations(query, result, error)) {
                    return DatabaseError(response, error);
                  }
                  response.set_content(RegistrationPageJson(result), "application/json");
                });
    server_.Get(R"(/api/registrations/(\d+))",
                [this](const httplib::Request& request, httplib::Response& response) {
                  int64_t id = 0;
                  // The regex allows any number of digits; more than 18, or 0, gives 404 like a
                  // missing id.
                  if (!ParseId(request.matches[1], id)) return Fail(response, 404, "no such card");
                  std::optional<CardDetail> card;
                  std::string error;
                  if (!queries_.Card(id, card, error)) return DatabaseError(response, error);
                  if (!card) return Fail(response, 404, "no such card");
                  response.set_content(CardJson(*card), "application/json");
                });
    server_.Get(R"(/api/registrations/(\d+)/raw)",
                [this](const httplib::Request& request, httplib::Response& response) {
                  int64_t id = 0;
                  if (!ParseId(request.matches[1], id)) return Fail(response, 404, "no such card");
                  std::optional<std::string> file;
                  std::string error;
                  if (!queries_.RawFile(id, file, error)) return DatabaseError(response, error);
                  if (!file) return Fail(response, 404, "no such card");
                  // The id names the downloaded file, such as card-42.txt.
                  response.set_header("Content-Disposition", "attachment; filename=\"card-" +
                                                                 std::to_string(id) + ".txt\"");
                  response.set_content(*file, "application/octet-stream");
                });
    server_.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
      DashboardStats stats;
      std::string error;
      if (!queries_.Stats(UtcToday(), stats, error)) return DatabaseError(response, error);
      // Prometheus text format, with two gauges read from the database on each scrape.
      std::string text =
          "# HELP plovrecv_registrations Registrations in the database.\n"
          "# TYPE plovrecv_registrations gauge\nplovrecv_registrations " +
          std::to_string(stats.total) +
          "\n# HELP plovrecv_registrations_resent Re-sends recorded in the database.\n"
          "# TYPE plovrecv_registrations_resent gauge\nplovrecv_registrations_resent " +
          std::to_string(stats.resends) + "\n";
      // The receiver's own readings are added only when the page runs beside the receiver.
      if (options_.withReceiver) text += Metrics().Text();
      response.set_content(text, "text/plain; version=0.0.4");
    });
  }

  HttpOptions options_;
  DashboardQueries queries_;
  httplib::Server server_;
  std::string token_;
  std::string chartJs_;
  SessionTable sessions_;
  // Set by the listener thread and read by Stop on another thread, hence atomic.
  std::atomic<bool> finished_{false};
  std::thread warmUp_;
};

DashboardServer::DashboardServer(HttpOptions options, std::string database)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(database))) {}

DashboardServer::~DashboardServer() {
  Stop();
}

bool DashboardServer::Start(std::string& error) {
  if (!impl_->Configure(error)) return false;
  // Bind leaves port_ holding the port in use: the requested one, or the one the system picked.
  if (!impl_->Bind(port_)) {
    error = "cannot serve the page on " + impl_->options().host + ":" +
            std::to_string(impl_->options().port) + ": " + std::strerror(errno);
    return false;
  }
  // The listener gets its own thread only after a successful bind, so a bind error is reported
  // here, not later.
  thread_ = std::thread([this] { impl_->Run(); });
  impl_->WarmUp();
  return true;
}

void DashboardServer::Stop() {
  // The warm-up thread is joined first, whether or not the listener started; a second call finds
  // nothing joinable and returns.
  impl_->JoinWarmUp();
  if (thread_.joinable()) {
    impl_->Stop();
    thread_.join();
  }
}

}  // namespace plovrecv
