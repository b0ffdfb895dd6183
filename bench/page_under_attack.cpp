// The receiver's page while it is attacked, against the same receiver left
// alone: a normal client's request time (median and p99), plovrecv's
// resident memory, and PLOV calls per second, first undisturbed and then
// while 1000 slow clients (a byte a second each, from 40 addresses, coming
// back whenever they are closed), a header flood and a chunk flood run
// against the page. The attackers' threads run at nice 19: they stand for
// other machines, and should take from plovrecv only what plovrecv gives
// them, not the callers' share of this machine. Figures only; nothing is
// asserted.
//
//   bench_page_under_attack [--seconds S] [--slow N]

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/plov_caller.h"
#include "support/raw_http.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double medianMs = 0;
  double p99Ms = 0;
  int failed = 0;
  long maxRssKiB = 0;
  double callsPerSecond = 0;
};

// Slow clients: each sends a header byte a second and never ends; one that
// is closed comes back.
void Nicest() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

void SlowClients(uint16_t port, int count, const std::atomic<bool>& stop) {
  Nicest();
  std::vector<posix::UniqueFd> fds(static_cast<size_t>(count));
  auto open = [&](size_t i) {
    fds[i] = testing_pc::ConnectFrom(port, "127.0.0." + std::to_string(2 + i / 25));
    if (fds[i].valid()) {
      std::string start =
          "GET /api/stats HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
      ::send(fds[i].get(), start.data(), start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  };
  for (size_t i = 0; i < fds.size() && !stop; ++i) open(i);
  while (!stop) {
    for (size_t i = 0; i < fds.size() && !stop; ++i) {
      char byte = 'a';
      if (!fds[i].valid() || ::send(fds[i].get(), &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        open(i);
        continue;
      }
      pollfd p{fds[i].get(), POLLIN, 0};
      char sink[512];
      if (::poll(&p, 1, 0) == 1 && ::recv(fds[i].get(), sink, sizeof sink, MSG_DONTWAIT) <= 0) {
        open(i);
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

// One connection after another that sends head and then unit for ever,
// until the page closes it.
void Flood(uint16_t port, const std::string& head, const std::string& unit,
           const std::atomic<bool>& stop) {
  Nicest();
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += unit;
  while (!stop) {
    posix::UniqueFd fd = testing_pc::ConnectFrom(port, "127.0.0.200");
    if (!fd.valid() || ::send(fd.get(), head.data(), head.size(), MSG_NOSIGNAL) < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    while (!stop) {
      pollfd p{fd.get(), POLLOUT, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      if (::send(fd.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN) {
        break;
      }
    }
  }
}

Figures Measure(const testing_pc::RecvProcess& recv, uint16_t page, int seconds) {
  Figures figures;
  std::atomic<bool> done{false};
  std::atomic<long> calls{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 2; ++c) {
    callers.emplace_back([&, c] {
      for (int i = 0; !done; ++i) {
        if (testing_pc::Register(
                recv.port(), testing_pc::CardFile(testing_pc::SampleCardFields(
                                 "Bench" + std::to_string(c * 100000 + i), "Caller", "bench")))) {
          ++calls;
        }
      }
    });
  }
  std::thread rss([&] {
    while (!done) {
      figures.maxRssKiB = std::max(figures.maxRssKiB, testing_pc::ResidentKiB(recv.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<double> times;
  auto start = Clock::now();
  auto end = start + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    testing_pc::RawAnswer answer = testing_pc::RawGet(page, "/api/stats");
    if (answer.status == 200) {
      times.push_back(answer.seconds * 1000);
    } else {
      ++figures.failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  long callsDone = calls.load();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  for (auto& t : callers) t.join();
  rss.join();
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    figures.medianMs = times[times.size() / 2];
    figures.p99Ms = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  }
  figures.callsPerSecond = static_cast<double>(callsDone) / elapsed;
  return figures;
}

void Print(const char* name, const Figures& f) {
  std::printf(
      "%-34s page request median %6.2f ms  p99 %7.2f ms  failed %3d  RSS max %6.1f MB  "
      "PLOV calls %6.1f/s\n",
      name, f.medianMs, f.p99Ms, f.failed, static_cast<double>(f.maxRssKiB) / 1024,
      f.callsPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 8;
  int slow = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--slow") == 0) slow = std::max(0, std::atoi(argv[i + 1]));
  }
  testing_pc::RecvProcess recv({"--http", "127.0.0.1:0"});
  if (!recv.started() || !recv.WaitForLog("page on http://127.0.0.1:", 10000)) {
    std::fprintf(stderr, "plovrecv did not start\n%s", recv.Log().c_str());
    return 1;
  }
  std::string log = recv.Log();
  auto page =
      static_cast<uint16_t>(std::atoi(log.c_str() + log.find("page on http://127.0.0.1:") + 25));

  Print("alone", Measure(recv, page, seconds));

  std::atomic<bool> stop{false};
  std::string host = "Host: 127.0.0.1:" + std::to_string(page) + "\r\n";
  std::vector<std::thread> attackers;
  attackers.emplace_back([&] { SlowClients(page, slow, stop); });
  attackers.emplace_back(
      [&] { Flood(page, "GET / HTTP/1.1\r\n" + host, "X-Flood: aaaaaaaaaaaaaaaa\r\n", stop); });
  attackers.emplace_back([&] {
    Flood(page, "POST /login HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n",
          "3e8\r\n" + std::string(1000, 'a') + "\r\n", stop);
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the slow clients are all in
  std::string name = std::to_string(slow) + " slow + header + chunk flood";
  Print(name.c_str(), Measure(recv, page, seconds));
  stop = true;
  for (auto& t : attackers) t.join();
  std::printf("plovrecv RSS at the end: %.1f MB\n",
              static_cast<double>(testing_pc::ResidentKiB(recv.pid())) / 1024);
  recv.Stop();
  return 0;
}
