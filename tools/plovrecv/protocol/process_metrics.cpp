/*
 * Produces two kinds of Prometheus text. The first is the process's own figures, read from
 * /proc/self, sysconf and the resource limits, where each figure is emitted only when its source
 * can be read. The second is a gauge of the oldest stored registration, read from the database on
 * demand. ProcessMetricsText builds every sample through Gauge. The oldest-registration gauge
 * converts the stored receivedAt text with UnixSeconds. It keeps one RegistrationReader behind a
 * mutex; the reader is opened on first use and dropped after a failed query, so the next call
 * opens it again.
 */
#include "plovrecv/protocol/process_metrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "plovrecv/store/registration_reader.h"

namespace plovrecv {

namespace {

// Appends one complete metric with its HELP and TYPE lines; %.17g prints enough digits for the
// double to read back unchanged.
void Gauge(std::string& out, const char* name, const char* help, const char* type, double value) {
  char number[64];
  std::snprintf(number, sizeof number, "%.17g", value);
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" +
         name + " " + number + "\n";
}

// A file that cannot be opened gives an empty string, which the parses in the callers then reject,
// so that figure is left out.
std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fields of /proc/self/stat after the command name (which may hold
// blanks and parentheses): [0] is the state, field N of proc(5) is [N - 3].
std::vector<std::string> StatFields() {
  std::string stat = ReadFile("/proc/self/stat");
  // The last ')' is taken so that a command name holding ')' cannot shift the fields: in "123 (a)
  // b) S 1", the fields start at "S".
  size_t close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  while (rest >> field) fields.push_back(field);
  return fields;
}

// The boot time in seconds since 1970, from /proc/stat's btime line.
std::optional<long long> BootTime() {
  std::istringstream stat(ReadFile("/proc/stat"));
  std::string line;
  while (std::getline(stat, line)) {
    if (line.starts_with("btime ")) return std::atoll(line.c_str() + 6);
  }
  return std::nullopt;
}

}  // namespace

std::string ProcessMetricsText() {
  std::string out;
  // The page size turns statm's pages into bytes; the tick rate turns the start time, counted in
  // clock ticks, into seconds.
  long page = sysconf(_SC_PAGESIZE);
  long ticks = sysconf(_SC_CLK_TCK);
  std::istringstream statm(ReadFile("/proc/self/statm"));
  long long size = 0, resident = 0;
  // statm gives the total size and then the resident size, in pages: with 4096-byte pages, 1000
  // resident pages report 4096000 bytes.
  if (statm >> size >> resident && page > 0) {
    Gauge(out, "process_resident_memory_bytes", "Resident memory size in bytes.", "gauge",
          static_cast<double>(resident) * static_cast<double>(page));
  }
  if (DIR* dir = opendir("/proc/self/fd")) {
    long long open = 0;
    while (const dirent* entry = readdir(dir)) {
      // Skips the "." and ".." entries, so only descriptors are counted.
      if (entry->d_name[0] != '.') ++open;
    }
    closedir(dir);
    // Less the descriptor that read the folder.
    Gauge(out, "process_open_fds", "Number of open file descriptors.", "gauge",
          static_cast<double>(open - 1));
  }
  rlimit limit{};
  // An unlimited soft limit gives no sample at all.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    Gauge(out, "process_max_fds", "Maximum number of open file descriptors.", "gauge",
          static_cast<double>(limit.rlim_cur));
  }
  std::vector<std::string> stat = StatFields();
  auto boot = BootTime();
  // stat[19] is field 22, the start time in clock ticks after boot: with boot at 1000 s, 250 ticks
  // and 100 ticks per second, the start is 1002.5 s.
  if (stat.size() > 19 && boot && ticks > 0) {
    double started = static_cast<double>(*boot) +
                     static_cast<double>(std::atoll(stat[19].c_str())) / static_cast<double>(ticks);
    Gauge(out, "process_start_time_seconds",
          "Start time of the process since unix epoch in seconds.", "gauge", started);
  }
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    // User and system time are summed; each timeval is turned into seconds with its microseconds
    // as a fraction.
    auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    Gauge(out, "process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
          "counter", seconds(usage.ru_utime) + seconds(usage.ru_stime));
  }
  return out;
}

// Accepts only text that matches the pattern position by position up to its own length, from the
// ten-character date to full milliseconds, after one trailing Z is dropped; timegm then reads the
// fields as UTC.
std::optional<double> UnixSeconds(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  static constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:dd.ddd";
  if (text.size() < 10 || text.size() > kPattern.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
  }
  auto number = [&](size_t at, size_t length) {
    // A field that the text stops short of reads as 0, so a date alone gives midnight.
    if (at + length > text.size()) return 0;
    int value = 0;
    for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  std::tm tm{};
  tm.tm_year = number(0, 4) - 1900;
  tm.tm_mon = number(5, 2) - 1;
  tm.tm_mday = number(8, 2);
  tm.tm_hour = number(11, 2);
  tm.tm_min = number(14, 2);
  tm.tm_sec = number(17, 2);
  time_t seconds = timegm(&tm);
  return static_cast<double>(seconds) + number(20, 3) / 1000.0;
}

OldestRegistrationMetric::OldestRegistrationMetric(std::string db) : db_(std::move(db)) {}
OldestRegistrationMetric::~OldestRegistrationMetric() = default;

std::string OldestRegistrationMetric::Text() {
  std::string out =
      "# HELP plovrecv_oldest_registration_timestamp_seconds When the oldest stored "
      "registration was received, in seconds since 1970.\n"
      "# TYPE plovrecv_oldest_registration_timestamp_seconds gauge\n";
  // The mutex serialises scrapes, so the one reader is never used by two threads at once.
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  if (!reader_) reader_ = RegistrationReader::Open(db_, error);
  if (!reader_) return out;
  std::optional<double> oldest;
  // MIN yields a single row whose value is null when the table is empty; that leaves oldest unset,
  // so only the HELP and TYPE lines go out.
  bool read = reader_->Query(
      "SELECT MIN(\"receivedAt\") FROM registrations", {},
      [&](const QueryRow& row) {
        if (row.values[0]) oldest = UnixSeconds(*row.values[0]);
        return false;
      },
      error);
  if (!read) {
    // Dropping the reader makes the next call open a fresh connection.
    reader_.reset();
    return out;
  }
  if (oldest) {
    char number[64];
    // Three decimals keep the milliseconds that UnixSeconds reads.
    std::snprintf(number, sizeof number, "%.3f", *oldest);
    out += std::string("plovrecv_oldest_registration_timestamp_seconds ") + number + "\n";
  }
  return out;
}

}  // namespace plovrecv
