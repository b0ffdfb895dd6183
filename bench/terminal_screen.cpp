// Start-up time, bytes written to the terminal and peak memory of the card,
// measured on a pseudo-terminal of 80 x 25 the way a user's terminal sees it,
// for each of the common terminal types.
//
//   bench_terminal_screen [runs]      (default 10 runs per terminal type)

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process_figures.h"
#include "support/card_process.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads until the output has been quiet for quietMs; returns the bytes and
// the time the last byte arrived.
std::string ReadBurst(int fd, int quietMs, Clock::time_point* last) {
  std::string out;
  char buf[8192];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    *last = Clock::now();
  }
  return out;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Measure(const char* term, int runs, const std::string& dir) {
  std::vector<double> startMs, firstBytes, moveBytes, tabBytes, typeBytes;
  long peakKb = 0;
  for (int i = 0; i < runs; ++i) {
    std::string ini = dir + "/PLOVCARD.INI";
    unlink(ini.c_str());
    auto t0 = Clock::now();
    testing_pc::ChildProcess card = testing_pc::StartCardOnPty(dir, term);
    const int master = card.master();
    auto last = t0;
    // The card first asks what the terminal speaks; it is answered as a
    // terminal that honours the repeat would (the cursor after the test
    // write of five blanks, then the device attributes that end the wait).
    std::string asked;
    while (asked.find("\x1b[c") == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      char buf[512];
      ssize_t n = poll(&p, 1, 1000) > 0 ? read(master, buf, sizeof buf) : 0;
      if (n <= 0) break;
      asked.append(buf, static_cast<size_t>(n));
    }
    std::string answer = asked.find("\x1b[6n") != std::string::npos ? "\x1b[1;6R" : "";
    answer += "\x1b[?62c";
    ssize_t answered = write(master, answer.data(), answer.size());
    (void)answered;
    std::string first = asked.substr(asked.find("\x1b[c") + 3) + ReadBurst(master, 150, &last);
    startMs.push_back(std::chrono::duration<double, std::milli>(last - t0).count());
    firstBytes.push_back(static_cast<double>(first.size()));
    for (const char* key : {"\x1bOC", "\x1bOD", "\x1bOC", "\x1bOD"}) {
      ssize_t ignored = write(master, key, std::strlen(key));
      (void)ignored;
      std::string out = ReadBurst(master, 60, &last);
      moveBytes.push_back(static_cast<double>(out.size()));
    }
    // Into the personal form: Tab from field to field, then characters
    // typed into a field.
    ssize_t ignored = write(master, "\r", 1);
    ReadBurst(master, 150, &last);
    for (int k = 0; k < 4; ++k) {
      ignored = write(master, "\t", 1);
      std::string out = ReadBurst(master, 60, &last);
      tabBytes.push_back(static_cast<double>(out.size()));
    }
    for (int k = 0; k < 16; ++k) {
      ignored = write(master, "n", 1);
      std::string out = ReadBurst(master, 40, &last);
      typeBytes.push_back(static_cast<double>(out.size()));
    }
    (void)ignored;
    peakKb = std::max(peakKb, bench::PeakKb(card.pid()));
    card.Terminate();
    ReadBurst(master, 100, &last);
    card.Wait();
  }
  std::printf("TERM=%s, %d runs\n", term, runs);
  std::printf("  start-up to first full screen (ms)   median %.2f  max %.2f\n", Median(startMs),
              *std::max_element(startMs.begin(), startMs.end()));
  std::printf("  bytes of the first screen            median %.0f  max %.0f\n", Median(firstBytes),
              *std::max_element(firstBytes.begin(), firstBytes.end()));
  std::printf("  bytes per Left/Right in the menu     median %.0f  max %.0f\n", Median(moveBytes),
              *std::max_element(moveBytes.begin(), moveBytes.end()));
  std::printf("  bytes per Tab to the next field      median %.0f  max %.0f\n", Median(tabBytes),
              *std::max_element(tabBytes.begin(), tabBytes.end()));
  std::printf("  bytes per character typed in a field  median %.0f  max %.0f\n", Median(typeBytes),
              *std::max_element(typeBytes.begin(), typeBytes.end()));
  std::printf("  peak resident memory (kB)            %ld\n", peakKb);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  testing_pc::TempDir dir;
  for (const char* term : {"xterm-256color", "xterm", "tmux-256color"}) {
    Measure(term, runs, dir.path().string());
  }
  return 0;
}
