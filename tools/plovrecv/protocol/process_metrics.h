#pragma once
// The figures every exporter gives about its own process, read from /proc
// and the resource limits, and the age of the oldest stored registration (so
// that a retention that stopped working shows).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace plovrecv {

class RegistrationReader;

// process_resident_memory_bytes, process_open_fds, process_max_fds,
// process_start_time_seconds and process_cpu_seconds_total in Prometheus
// text format; a figure that cannot be read is left out.
std::string ProcessMetricsText();

// Seconds since 1970 of an ISO 8601 UTC time as the rows hold it
// ("2026-12-12T13:45:00.123Z", or a prefix down to the date); nullopt when
// text is no such time.
std::optional<double> UnixSeconds(std::string_view text);

// plovrecv_oldest_registration_timestamp_seconds for one database, read on
// each call through a connection of its own (made again after a failure).
class OldestRegistrationMetric {
 public:
  explicit OldestRegistrationMetric(std::string db);
  ~OldestRegistrationMetric();
  // The gauge's lines; only its HELP and TYPE when there is no registration
  // or the database cannot be read.
  std::string Text();

 private:
  std::string db_;
  std::mutex mutex_;
  std::unique_ptr<RegistrationReader> reader_;
};

}  // namespace plovrecv
