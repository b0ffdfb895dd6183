// The modem emulator under load: command round trips, data throughput
// through the pty and the TCP call, the escape's timing, and the emulator's
// peak memory while a remote side floods a computer that reads nothing.
//
//   bench_modem_emulator [megabytes]      (default 8 MiB each way)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "process_figures.h"
#include "support/loopback.h"
#include "support/plovmodem_process.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Reads from fd until `text` is in `seen` or the time is up.
bool ReadUntil(int fd, std::string& seen, const std::string& text, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
  const size_t bulk = megabytes << 20;
  signal(SIGPIPE, SIG_IGN);

  // The remote side: first bulk data both ways, then a flood nobody reads.
  int port = -1;
  const int listener = testing_pc::ListenOnLoopback(1, &port);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  std::atomic<size_t> floodSent{0};  // after the bulk data
  std::atomic<bool> stop{false};
  std::thread remote([&] {
    const int conn = ::accept(listener, nullptr, nullptr);
    std::string down(bulk, 'd');
    size_t sent = 0, got = 0;
    ::fcntl(conn, F_SETFL, O_NONBLOCK);
    while (sent < down.size() || got < bulk) {
      pollfd p{conn, static_cast<short>(POLLIN | (sent < down.size() ? POLLOUT : 0)), 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buffer[65536];
      if ((p.revents & POLLIN) != 0) {
        const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if ((p.revents & POLLOUT) != 0) {
        const ssize_t n = ::send(conn, down.data() + sent, down.size() - sent, 0);
        if (n > 0) sent += static_cast<size_t>(n);
      }
    }
    const std::string chunk(65536, 'f');
    while (!stop) {
      pollfd p{conn, POLLOUT, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::send(conn, chunk.data(), chunk.size(), 0);
      if (n <= 0) break;
      floodSent += static_cast<size_t>(n);
    }
    ::close(conn);
  });

  testing_pc::TempDir dir;
  const std::string link = dir.File("modem");
  testing_pc::ModemProcess modem(link, {"--default", address});
  if (!modem.started()) {
    std::fprintf(stderr, "cannot start %s\n", testing_pc::ProgramPath("plovmodem").c_str());
    return 1;
  }
  const pid_t pid = modem.pid();
  const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  std::printf("peak memory at start: %ld kB\n", bench::PeakKb(pid));

  std::string seen;
  const int rounds = 1000;
  const auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    WriteAll(fd, "AT\r");
    ReadUntil(fd, seen, "OK\r\n", 2000);
    seen.clear();
  }
  std::printf("AT round trip: %.1f us (mean of %d)\n", Seconds(Clock::now() - t0) * 1e6 / rounds,
              rounds);

  WriteAll(fd, "ATDT1\r");
  if (!ReadUntil(fd, seen, "CONNECT 2400\r\n", 5000)) {
    std::fprintf(stderr, "no CONNECT: %s\n", seen.c_str());
    return 1;
  }
  size_t got = seen.size() - (seen.find("CONNECT 2400\r\n") + 14);
  const std::string up(bulk, 'u');
  size_t sent = 0;
  const auto t1 = Clock::now();
  while (got < bulk || sent < bulk) {
    pollfd p{fd, static_cast<short>(POLLIN | (sent < bulk ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buffer[65536];
    if ((p.revents & POLLIN) != 0) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) got += static_cast<size_t>(n);
    }
    if ((p.revents & POLLOUT) != 0) {
      const ssize_t n = ::write(fd, up.data() + sent, std::min<size_t>(65536, bulk - sent));
      if (n > 0) sent += static_cast<size_t>(n);
    }
  }
  const double both = Seconds(Clock::now() - t1);
  std::printf("data: %zu MiB each way in %.2f s: %.1f MiB/s each way\n", megabytes, both,
              static_cast<double>(megabytes) / both);
  std::printf("peak memory after the transfer: %ld kB\n", bench::PeakKb(pid));

  // The escape: its OK comes one guard time (1 s) after the last '+'.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  seen.clear();
  WriteAll(fd, "+++");
  const auto t2 = Clock::now();
  if (ReadUntil(fd, seen, "\r\nOK\r\n", 5000)) {
    std::printf("escape: OK %.3f s after the last '+' (guard time 1.000 s)\n",
                Seconds(Clock::now() - t2));
  }
  seen.clear();
  WriteAll(fd, "ATO\r");
  ReadUntil(fd, seen, "CONNECT 2400\r\n", 5000);

  // Nobody reads the line now while the remote side keeps sending.
  const size_t before = floodSent.load();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::printf(
      "flood: the remote side got %zu kB into the call before it stalled, %zu kB in the last 2 s\n",
      before / 1024, (floodSent.load() - before) / 1024);
  std::printf("peak memory under the flood: %ld kB\n", bench::PeakKb(pid));

  stop = true;
  remote.join();
  ::close(listener);
  modem.Stop();
  ::close(fd);
  return 0;
}
