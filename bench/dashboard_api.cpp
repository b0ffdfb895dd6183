// The publisher's page under load. First, with many registrations stored
// (default 100,000, spread over 90 days), how long the page's JSON takes:
// the overview and survey (/api/stats, first answer and then warm), a page of
// the list, a search, one card; on SQLite and, where PostgreSQL is
// installed, on a throw-away PostgreSQL server. Then, the receiver's calls
// per second with its page beside it, alone and while pollers fetch
// /api/stats once a second.
//
//   bench_dashboard_api [--rows N] [--engine sqlite|postgres|both]
//                       [--seconds S] [--callers N] [--pollers N]

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plovrecv/store/registration_store.h"
#include "plovrecv/store/schema.h"
#include "support/dashboard_process.h"
#include "support/plov_caller.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Pad(std::string s, size_t width) {
  s.resize(std::max(s.size(), width), ' ');
  return s;
}

std::vector<std::string> BenchCard(long i) {
  static const char* const kStates[] = {"IL", "CA", "NY", "TX", "WA", "FL", "OH", "MA"};
  static const char* const kOnline[] = {"Compuserve", "America Online", "Prodigy", "None", ""};
  static const char* const kCpu[] = {"80386", "80486", "80586", "Unknown"};
  std::string games(15, ' ');
  std::string platforms(20, ' ');
  for (int b = 0; b < 10; ++b) games[b] = (i >> b) & 1 ? 'X' : ' ';
  for (int b = 0; b < 18; ++b) platforms[b] = ((i * 7) >> (b % 12)) & 1 ? 'X' : ' ';
  return {"SKYRIFT",
          Pad("Buyer" + std::to_string(i), 21),
          Pad(i % 3 ? "Smith" : "Jones", 21),
          Pad(std::to_string(i % 900 + 1) + " Main St", 21),
          Pad("", 21),
          Pad("Springfield", 21),
          kStates[i % 8],
          Pad(std::to_string(10000 + i % 89999), 10),
          Pad("USA", 21),
          Pad("217555" + std::to_string(1000 + i % 9000), 15),
          std::to_string(10 + i % 60),
          i % 2 ? "Male  " : "Female",
          kOnline[i % 5],
          "buyer" + std::to_string(i),
          "example.com",
          "121226  ",
          Pad(kCpu[i % 4], 7),
          Pad(std::to_string(4 << (i % 4)), 4),
          "SVGA    ",
          Pad("Sound Blaster", 21),
          i % 3 ? "Yes" : "No ",
          "No ",
          "Yes",
          "No ",
          "540 ",
          games,
          ">3",
          platforms};
}

// Stores rows registrations through the receiver's own store.
bool Fill(const std::string& db, long rows) {
  std::string error;
  auto store = plovrecv::OpenStore(db, {}, error);
  if (!store) {
    std::fprintf(stderr, "cannot open %s: %s\n", db.c_str(), error.c_str());
    return false;
  }
  std::mutex mutex;
  std::condition_variable done;
  long pending = 0;
  long failed = 0;
  auto start = Clock::now();
  for (long i = 0; i < rows; ++i) {
    plovrecv::StoredRegistration r;
    r.receivedAt = plovrecv::UtcTimeAgo((i * 7919) % (90 * 86400));
    r.customerCode = "0580" + std::to_string(i % 10);
    r.protocolType = 2;
    r.blockSize = i % 4 ? 2048 : 512;
    r.version = "1.6";
    r.file = testing_pc::CardFile(BenchCard(i));
    r.deadline = Clock::now() + std::chrono::minutes(5);
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return pending < 4096; });
    ++pending;
    lock.unlock();
    store->Submit(std::move(r), [&](const plovrecv::StoreOutcome& outcome) {
      std::lock_guard<std::mutex> guard(mutex);
      --pending;
      if (!outcome.stored) ++failed;
      done.notify_all();
    });
  }
  store->Stop();
  std::printf("  stored %ld rows in %.1f s (%ld failed)\n", rows,
              std::chrono::duration<double>(Clock::now() - start).count(), failed);
  return failed == 0;
}

struct Timing {
  double first = 0, median = 0, max = 0;
  int status = 0;
};

Timing Time(httplib::Client& client, const std::string& path, int repeats) {
  std::vector<double> ms;
  Timing t;
  for (int i = 0; i < repeats + 1; ++i) {
    auto start = Clock::now();
    auto result = client.Get(path.c_str());
    double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    t.status = result ? result->status : -1;
    if (i == 0) {
      t.first = elapsed;
    } else {
      ms.push_back(elapsed);
    }
  }
  std::sort(ms.begin(), ms.end());
  t.median = ms[ms.size() / 2];
  t.max = ms.back();
  return t;
}

void ApiTimings(const char* engine, const std::string& db, long rows) {
  std::printf("%s, %ld registrations\n", engine, rows);
  if (!Fill(db, rows)) return;
  testing_pc::DashboardProcess page(db);
  if (page.port() == 0) {
    std::fprintf(stderr, "the page did not start:\n%s", page.Log().c_str());
    return;
  }
  // The page counts the stored cards once when it starts.
  testing_pc::WaitUntil(
      [&] { return page.Log().find("registrations counted in") != std::string::npos; }, 60000);
  std::string log = page.Log();
  size_t counted = log.find("http: ");
  if (counted != std::string::npos) {
    std::printf("  page start: %s",
                log.substr(counted, log.find('\n', counted) - counted + 1).c_str());
  }
  httplib::Client client("127.0.0.1", page.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(60, 0);
  struct Probe {
    const char* what;
    std::string path;
  };
  const Probe probes[] = {
      {"/api/stats (overview + survey)", "/api/stats"},
      {"list, page 1", "/api/registrations?page=1"},
      {"list, page 1000", "/api/registrations?page=1000"},
      {"search 'buyer4242'", "/api/registrations?q=buyer4242"},
      {"search ZIP '10042'", "/api/registrations?q=10042"},
      {"search 'buyer1' (11,111 match)", "/api/registrations?q=buyer1"},
      {"search 'buyer1', page 100", "/api/registrations?q=buyer1&page=100"},
      {"since 7 days, page 1", "/api/registrations?since=" + plovrecv::UtcTimeAgo(7 * 86400)},
      {"one card", "/api/registrations/4242"},
  };
  std::printf("  %-32s %9s %9s %9s\n", "answer", "first ms", "median ms", "max ms");
  for (const auto& probe : probes) {
    Timing t = Time(client, probe.path, 20);
    std::printf("  %-32s %9.1f %9.1f %9.1f%s\n", probe.what, t.first, t.median, t.max,
                t.status == 200 ? "" : "  (not 200!)");
  }
}

// Calls per second of a receiver with its page beside it, with and without
// pollers.
void CallsPerSecond(int seconds, int callers, int pollers) {
  testing_pc::RecvProcess recv(
      {"--http", "127.0.0.1:0", "--max-per-address", "1000", "--max-connections", "2000"});
  if (!recv.started() || !recv.WaitForLog("page on http://", 10000)) {
    std::fprintf(stderr, "the receiver did not start:\n%s", recv.Log().c_str());
    return;
  }
  std::string log = recv.Log();
  uint16_t pagePort =
      static_cast<uint16_t>(std::atoi(log.c_str() + log.find("page on http://127.0.0.1:") + 25));

  std::atomic<long> serial{0};
  auto run = [&](int withPollers) {
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, failures{0}, polls{0}, pollFailures{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < withPollers; ++p) {
      threads.emplace_back([&, p] {
        auto next = Clock::now() + std::chrono::milliseconds(1000 * p / std::max(withPollers, 1));
        while (!stop) {
          std::this_thread::sleep_until(next);
          next += std::chrono::seconds(1);
          httplib::Client client("127.0.0.1", pagePort);
          client.set_read_timeout(10, 0);
          auto result = client.Get("/api/stats");
          (result && result->status == 200 ? polls : pollFailures)++;
        }
      });
    }
    auto start = Clock::now();
    auto end = start + std::chrono::seconds(seconds);
    for (int c = 0; c < callers; ++c) {
      threads.emplace_back([&] {
        while (Clock::now() < end) {
          long i = serial++;
          bool ok = testing_pc::Register(recv.port(), testing_pc::CardFile(BenchCard(i)), 2048,
                                         "0580" + std::to_string(i % 10));
          (ok ? calls : failures)++;
        }
      });
    }
    for (size_t t = static_cast<size_t>(withPollers); t < threads.size(); ++t) threads[t].join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (int p = 0; p < withPollers; ++p) threads[static_cast<size_t>(p)].join();
    double rate = static_cast<double>(calls) / elapsed;
    std::printf("  %2d pollers: %7.0f calls/s (%ld failed), %ld polls answered, %ld failed\n",
                withPollers, rate, failures.load(), polls.load(), pollFailures.load());
    return rate;
  };
  std::printf("receiver with its page, %d callers, %d s per run\n", callers, seconds);
  double alone = run(0);
  double polled = run(pollers);
  double again = run(0);
  double base = (alone + again) / 2;
  std::printf("  calls/s with pollers vs. without: %+.1f %%\n", 100.0 * (polled - base) / base);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  long rows = 100000;
  std::string engine = "both";
  int seconds = 10, callers = 50, pollers = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--rows") rows = std::atol(argv[i + 1]);
    if (arg == "--engine") engine = argv[i + 1];
    if (arg == "--seconds") seconds = std::atoi(argv[i + 1]);
    if (arg == "--callers") callers = std::atoi(argv[i + 1]);
    if (arg == "--pollers") pollers = std::atoi(argv[i + 1]);
  }
  if (engine == "sqlite" || engine == "both") {
    testing_pc::TempDir dir;
    ApiTimings("SQLite", dir.File("page.db"), rows);
  }
  if (engine == "postgres" || engine == "both") {
    testing_pc::PostgresServer server;
    if (server.started()) {
      ApiTimings("PostgreSQL", server.Uri(), rows);
    } else {
      std::printf("PostgreSQL: not run (%s)\n", server.error().c_str());
    }
  }
  if (seconds > 0) CallsPerSecond(seconds, callers, pollers);
  return 0;
}
