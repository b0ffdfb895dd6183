/*
 * Runs the page's HTTP server on one io_context driven by options_.threads worker threads. Start
 * calls Configure, which loads the token and TLS files, binds, refuses unsafe exposure, sizes the
 * connection cap from the descriptor limit and builds the routes. Run then queues the accept loop,
 * the minute timer and the stream poll before the threads start. Admit records each connection in
 * entries_ and perAddress_ under mutex_, and connections report their end through Closed.
 * Event-stream connections Subscribe and are fed the newest registration id by PollForStreams.
 * Stop refuses new work, closes the acceptor and timers on their strands, evicts open connections
 * and joins the threads.
 */
#include "plovrecv/web/http_server.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

#include "plovrecv/log.h"
#include "plovrecv/protocol/room_policy.h"
#include "plovrecv/web/dashboard_queries.h"
#include "plovrecv/web/http_auth.h"
#include "plovrecv/web/http_connection.h"
#include "plovrecv/web/page_access.h"
#include "plovrecv/web/page_routes.h"

namespace plovrecv {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Descriptors the process keeps for itself besides the connections: the
// listening sockets, the databases, the log.
constexpr int kOwnDescriptors = 64;
// How much nicer the page's threads are than the rest of the process.
constexpr int kPageNice = 5;
// Pages open with live updates at once, and how often the database is asked
// for its newest registration while any is open; a comment line keeps the
// stream's connection known to be alive now and then.
constexpr size_t kMaxStreams = 64;
// With a 500 ms poll and 30 polls per ping, open streams get a comment line every 15 s.
constexpr std::chrono::milliseconds kStreamPoll{500};
constexpr int kPollsPerPing = 30;

// Returns "" both when the file cannot be opened and when it is empty.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::ostringstream body;
  body << file.rdbuf();
  return body.str();
}

// The descriptors the page may hold: the soft limit raised to the hard one,
// less what the PLOV side and the process keep.
int DescriptorBudget(int reserved) {
  // A failed getrlimit gives a budget of 0, which Configure then refuses.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    // Raises the soft limit toward the hard one, capped at 1 << 20 = 1048576. If setrlimit fails,
    // the old limit stays.
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 20);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // Example: a soft limit of 4096 with 1000 reserved gives 4096 - 1000 - 64 = 3032; a negative
  // result becomes 0.
  long budget =
      static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - reserved - kOwnDescriptors;
  return static_cast<int>(std::max(0L, budget));
}

}  // namespace

// Owns the server state and is itself the PageHost every connection calls back.
class DashboardServer::Impl : public PageHost {
 public:
  // The acceptor gets a strand, and acceptRetry_ and minute_ share it, so their handlers and the
  // accept handler never run at the same time.
  Impl(HttpOptions options, std::string database)
      : options_(std::move(options)),
        database_(std::move(database)),
        acceptor_(asio::make_strand(io_)),
        acceptRetry_(acceptor_.get_executor()),
        minute_(acceptor_.get_executor()) {}

  // Bind comes before the exposure checks because whether the page is loopback-only depends on the
  // address it actually bound. port is read back from that address, so a requested port 0 reports
  // the real one.
  bool Configure(uint16_t& port, std::string& error) {
    std::string token;
    if (!options_.tokenFile.empty()) {
      if (!LoadToken(options_.tokenFile, token, error)) return false;
      if (TokenFileShared(options_.tokenFile)) {
        Log("http: warning: other users may read the token file %s; chmod 600 it",
            options_.tokenFile.c_str());
      }
    }
    if (!options_.tlsCert.empty() && !LoadTls(error)) return false;
    if (!Bind(error)) return false;
    port = bound_.port();
    bool loopback = IsLoopbackAddress(bound_.address());
    std::string where = options_.host + " (" + bound_.address().to_string() + ")";
    if (!loopback && token.empty()) {
      error = "the page on " + where +
              " would show people's names to anyone who can reach it; give "
              "--http-token-file PATH or serve it on 127.0.0.1";
      return false;
    }
    if (!loopback && !tls_ && !options_.behindProxy) {
      error = "the page on " + where +
              " would take its token in clear; give --http-tls-cert FILE and --http-tls-key "
              "FILE, or --http-behind-proxy when a TLS proxy stands in front of it";
      return false;
    }
    if (options_.behindProxy && token.empty()) {
      error =
          "--http-behind-proxy makes the page reachable from elsewhere: give "
          "--http-token-file PATH too";
      return false;
    }
    PageAccess access;
    access.token = token;
    // Without a token, access is limited to the host names a loopback-only page may be reached
    // under.
    if (token.empty()) {
      access.allowedHosts = LoopbackHostNames(bound_.address(), port, tls_.has_value());
    }
    // Cookies are marked secure whenever the browser reaches the page over TLS, whether directly
    // or through the proxy.
    access.secureCookie = tls_.has_value() || options_.behindProxy;

    int budget = DescriptorBudget(options_.reservedDescriptors);
    maxConnections_ = std::min(options_.maxConnections, budget);
    // The smallest cap worth serving; below it the start fails rather than run a page that refuses
    // nearly everyone.
    if (maxConnections_ < 8) {
      error = "too few descriptors left for the page (" + std::to_string(budget) +
              "); raise the open-files limit";
      return false;
    }
    if (maxConnections_ < options_.maxConnections) {
      Log("http: at most %d connections, for the open-files limit", maxConnections_);
    }

    std::string chartJs = ReadFile(PLOVRECV_CHARTJS);
    if (chartJs.empty()) Log("http: cannot read %s; the page shows no charts", PLOVRECV_CHARTJS);
    // The routes exist only after a successful Configure; routes() and every handler dereference
    // routes_.
    routes_ = std::make_unique<PageRoutes>(std::move(access), database_, options_.withReceiver,
                                           std::move(chartJs));
    return true;
  }

  // Work is queued before the threads start, since io_context::run returns at once when it has
  // nothing to do.
  void Run() {
    Accept();
    EveryMinute();
    PollForStreams();
    for (int i = 0; i < options_.threads; ++i) {
      threads_.emplace_back([this] {
        // Below the PLOV side: whatever the page is made to do, calls keep
        // their share of the processor.
        errno = 0;
        // Niceness on Linux is per thread, so each worker lowers its own. errno is cleared first
        // because -1 is also a valid priority.
        int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice + kPageNice);
        io_.run();
      });
    }
    WarmUp();
  }

  // Stop can be called again, since it also runs from the destructor: an empty threads_ means
  // never started or already stopped.
  void Stop() {
    if (warmUp_.joinable()) warmUp_.join();
    if (threads_.empty()) return;
    // Connections are collected under the lock but evicted after it, since Closed takes the same
    // mutex.
    std::vector<std::shared_ptr<PageConnection>> open;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      for (auto& [id, entry] : entries_) {
        if (auto connection = entry.connection.lock()) open.push_back(std::move(connection));
      }
    }
    // The acceptor and its timers are not safe to touch from other threads, so they are closed on
    // their own strand.
    asio::post(acceptor_.get_executor(), [this] {
      error_code ignored;
      acceptor_.close(ignored);
      acceptRetry_.cancel();
      minute_.cancel();
    });
    asio::post(poll_.get_executor(), [this] { poll_.cancel(); });
    for (auto& connection : open) connection->Evict();
    open.clear();
    // The threads return once the acceptor, the timers and every connection have ended and io_
    // runs out of work.
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }

  bool tls() const { return tls_.has_value(); }

  PageRoutes& routes() override { return *routes_; }
  bool behindProxy() const override { return options_.behindProxy; }
  // Unknown ids are ignored. A per-address count that reaches 0 is erased, so perAddress_ holds
  // only addresses with live connections.
  void Closed(uint64_t id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    auto count = perAddress_.find(it->second.address);
    if (count != perAddress_.end() && --count->second <= 0) perAddress_.erase(count);
    if (it->second.evicting) --evicting_;
    entries_.erase(it);
    PruneStreams();
  }

  // A new stream goes into both lists: streams_ for every later change, and fresh_ so that the
  // next poll sends it the current id at once.
  bool Subscribe(std::weak_ptr<PageConnection> stream) override {
    std::lock_guard<std::mutex> lock(mutex_);
    PruneStreams();
    if (stopping_ || streams_.size() >= kMaxStreams) return false;
    streams_.push_back(stream);
    fresh_.push_back(std::move(stream));
    routes_->SetStreams(streams_.size());
    return true;
  }

 private:
  struct Entry {
    std::weak_ptr<PageConnection> connection;
    std::string address;
    bool evicting = false;
  };

  // Allows only TLS 1.2 and later.
  bool LoadTls(std::string& error) {
    tls_.emplace(asio::ssl::context::tls_server);
    error_code ec;
    tls_->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                          asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use,
                      ec);
    if (!ec) tls_->use_certificate_chain_file(options_.tlsCert, ec);
    if (ec) {
      error = "cannot use the certificate " + options_.tlsCert + ": " + ec.message();
      return false;
    }
    tls_->use_private_key_file(options_.tlsKey, asio::ssl::context::pem, ec);
    if (ec) {
      error = "cannot use the key " + options_.tlsKey + ": " + ec.message();
      return false;
    }
    return true;
  }

  // The first address the name resolves to that can be bound.
  bool Bind(std::string& error) {
    error_code ec;
    tcp::resolver resolver(io_);
    auto results =
        resolver.resolve(options_.host, std::to_string(options_.port), tcp::resolver::passive, ec);
    if (ec || results.empty()) {
      error = "cannot serve the page on " + options_.host + ": " +
              (ec ? ec.message() : std::string("no address"));
      return false;
    }
    std::string why;
    for (const auto& entry : results) {
      acceptor_.close(ec);
      if (acceptor_.open(entry.endpoint().protocol(), ec) ||
          acceptor_.set_option(tcp::acceptor::reuse_address(true), ec) ||
          acceptor_.bind(entry.endpoint(), ec) ||
          acceptor_.listen(asio::socket_base::max_listen_connections, ec)) {
        why = ec.message();
        continue;
      }
      bound_ = acceptor_.local_endpoint(ec);
      if (!ec) return true;
      why = ec.message();
    }
    error = "cannot serve the page on " + options_.host + ":" + std::to_string(options_.port) +
            ": " + why;
    return false;
  }

  // Each accepted socket gets its own strand, which becomes its connection's executor.
  void Accept() {
    acceptor_.async_accept(asio::make_strand(io_),
                           [this](const error_code& ec, tcp::socket socket) {
                             // A cancelled accept or a closed acceptor means Stop has run, so the
                             // loop ends without re-arming.
                             if (ec == asio::error::operation_aborted || !acceptor_.is_open())
                               return;
                             if (ec) {
                               // Out of descriptors or the like: try again shortly rather than
                               // spin.
                               routes_->log().Line("http: accept: " + ec.message());
                               acceptRetry_.expires_after(std::chrono::milliseconds(100));
                               acceptRetry_.async_wait([this](const error_code& waitError) {
                                 if (!waitError) Accept();
                               });
                               return;
                             }
                             // Admit runs before the next accept is queued, and Admit's accepts
                             // never overlap since they share the acceptor's strand.
                             Admit(std::move(socket));
                             Accept();
                           });
  }

  // Takes a connection within the page's caps: one address may hold only
  // so many, and when all places are taken one from the address holding the
  // most gives way.
  void Admit(tcp::socket socket) {
    error_code ec;
    auto remote = socket.remote_endpoint(ec);
    // The peer may already have gone; the socket is then dropped and closed by its destructor.
    if (ec) return;
    std::string address = remote.address().to_string();
    std::shared_ptr<PageConnection> connection;
    std::shared_ptr<PageConnection> evicted;
    // Released after the lock: a connection's last release takes it.
    std::vector<std::shared_ptr<PageConnection>> seen;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      auto count = perAddress_.find(address);
      if (count != perAddress_.end() && count->second >= options_.maxPerAddress) {
        routes_->log().Line("http: refused a connection from " + address +
                            ": too many from this address");
        return;
      }
      // Connections already marked for eviction do not count. Example: cap 100, 101 entries, 1
      // evicting: 100 ≥ 100, so one more must give way.
      if (entries_.size() - evicting_ >= static_cast<size_t>(maxConnections_)) {
        evicted = MakeRoom(seen);
        if (!evicted) {
          routes_->log().Line("http: refused a connection from " + address + ": too many");
          return;
        }
      }
      uint64_t id = nextId_++;
      connection =
          MakePageConnection(std::move(socket), tls_ ? &*tls_ : nullptr, id, address, *this);
      entries_.emplace(id, Entry{connection, address});
      ++perAddress_[address];
    }
    // Evict and Start run outside the lock; each only posts or dispatches to the connection's
    // strand.
    if (evicted) evicted->Evict();
    connection->Start();
  }

  // Under mutex_: forgets the streams that have ended.
  void PruneStreams() {
    auto ended = [](const std::weak_ptr<PageConnection>& stream) { return stream.expired(); };
    std::erase_if(streams_, ended);
    std::erase_if(fresh_, ended);
    // Keeps the routes' count of open streams in step after every prune.
    routes_->SetStreams(streams_.size());
  }

  // While pages are open with live updates: the newest registration's id to
  // every one when it changes, and to each new one at once.
  void PollForStreams() {
    poll_.expires_after(kStreamPoll);
    poll_.async_wait([this](const error_code& ec) {
      if (ec) return;
      std::vector<std::shared_ptr<PageConnection>> all;
      std::vector<std::shared_ptr<PageConnection>> fresh;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& stream : streams_) {
          if (auto connection = stream.lock()) all.push_back(std::move(connection));
        }
        for (auto& stream : fresh_) {
          if (auto connection = stream.lock()) fresh.push_back(std::move(connection));
        }
        fresh_.clear();
      }
      if (!all.empty()) {
        int64_t latest = 0;
        std::string error;
        if (routes_->queries().LatestId(latest, error)) {
          auto event = std::make_shared<const std::string>(
              "event: stored\ndata: {\"lastId\":" + std::to_string(latest) + "}\n\n");
          // latestId_ starts at -1, so the first successful query counts as a change and reaches
          // every stream.
          bool changed = latest != latestId_;
          latestId_ = latest;
          // Unchanged ids go only to streams that joined since the last poll, and fresh_ was
          // cleared above either way.
          for (auto& connection : changed ? all : fresh) connection->Push(event);
        } else {
          routes_->log().Line("http: database: " + error);
        }
        // polls_ counts only polls with open streams, so pings are spaced by polls made with a
        // stream open.
        if (++polls_ % kPollsPerPing == 0) {
          auto ping = std::make_shared<const std::string>(": ping\n\n");
          for (auto& connection : all) connection->Push(ping);
        }
      }
      PollForStreams();
    });
  }

  // Under mutex_: the connection to close for a new one, marked as going.
  std::shared_ptr<PageConnection> MakeRoom(
      std::vector<std::shared_ptr<PageConnection>>& connections) {
    // ids, candidates and the connections added here share one index, which PickToClose returns;
    // connections is Admit's seen, so the references are released after the lock.
    std::vector<uint64_t> ids;
    std::vector<RoomCandidate> candidates;
    for (auto& [id, entry] : entries_) {
      auto connection = entry.connection.lock();
      if (!connection || entry.evicting) continue;
      candidates.push_back({entry.address, true, connection->LastActivity()});
      ids.push_back(id);
      connections.push_back(std::move(connection));
    }
    auto pick = PickToClose(candidates);
    if (!pick) return nullptr;
    // Marked so that it is neither picked again nor counted against the cap while its Close is
    // pending.
    entries_[ids[*pick]].evicting = true;
    ++evicting_;
    return connections[*pick];
  }

  void EveryMinute() {
    minute_.expires_after(std::chrono::minutes(1));
    // Re-arms only after a normal expiry; the cancel from Stop ends the cycle.
    minute_.async_wait([this](const error_code& ec) {
      if (ec) return;
      routes_->EndMinute();
      EveryMinute();
    });
  }

  // Counts the stored cards once before the first visitor asks, so that the
  // first overview is as quick as the later ones.
  void WarmUp() {
    // The warm-up runs on its own thread so that Run returns without waiting on the database; Stop
    // joins it first.
    warmUp_ = std::thread([this] {
      DashboardStats stats;
      std::string error;
      auto start = std::chrono::steady_clock::now();
      if (!routes_->queries().Stats(UtcToday(), stats, error)) {
        Log("http: database: %s", error.c_str());
        return;
      }
      Log("http: %lld registrations counted in %.0f ms", static_cast<long long>(stats.total),
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    });
  }

  // Everything a connection may touch as it ends is declared before the
  // event loop, so that it outlives the loop's last handler.
  HttpOptions options_;
  // The database path, handed to the routes.
  std::string database_;
  std::unique_ptr<PageRoutes> routes_;
  std::optional<asio::ssl::context> tls_;
  std::mutex mutex_;
  // Every admitted connection by id, until its Closed call.
  std::unordered_map<uint64_t, Entry> entries_;
  // Open connections per peer address, checked against maxPerAddress.
  std::unordered_map<std::string, int> perAddress_;
  // How many entries are marked evicting, so the cap counts only those staying.
  size_t evicting_ = 0;
  uint64_t nextId_ = 1;
  bool stopping_ = false;
  std::vector<std::weak_ptr<PageConnection>> streams_;
  std::vector<std::weak_ptr<PageConnection>> fresh_;  // not yet told the newest id
  int64_t latestId_ = -1;                             // on poll_'s strand
  uint64_t polls_ = 0;
  int maxConnections_ = 0;
  tcp::endpoint bound_;
  // Declared before the acceptor and timers, which are built from it.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  asio::steady_timer acceptRetry_;
  asio::steady_timer minute_;
  // Has its own strand, apart from the acceptor's, so a slow database query does not hold up
  // accepting.
  asio::steady_timer poll_{asio::make_strand(io_)};
  std::vector<std::thread> threads_;
  std::thread warmUp_;
};

DashboardServer::DashboardServer(HttpOptions options, std::string database)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(database))) {}

// Stop returns at once when the server never started or has already stopped.
DashboardServer::~DashboardServer() {
  Stop();
}

// Run is reached only after a full Configure, so routes_ is set before any handler can run.
bool DashboardServer::Start(std::string& error) {
  if (!impl_->Configure(port_, error)) return false;
  impl_->Run();
  return true;
}

const char* DashboardServer::scheme() const {
  return impl_->tls() ? "https" : "http";
}

void DashboardServer::Stop() {
  impl_->Stop();
}

}  // namespace plovrecv
