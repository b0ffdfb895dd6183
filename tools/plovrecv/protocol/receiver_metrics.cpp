/*
 * Keeps the process-wide counters. The plain counts and the store-latency histogram are relaxed
 * atomics, the NAK counts by reason sit in a map behind nakMutex_, and the readings callback sits
 * behind readingsMutex_. Text renders all of them in Prometheus format, then appends
 * ProcessMetricsText and the readings.
 */
#include "plovrecv/protocol/receiver_metrics.h"

#include <cstdio>

#include "plovrecv/protocol/process_metrics.h"

namespace plovrecv {

namespace {
// The number of distinct NAK reasons kept before new ones fold into "other", so the map holds at
// most 33 entries.
constexpr size_t kMaxNakReasons = 32;
}

ReceiverMetrics& Metrics() {
  // A function-local static is built once, on first use, and C++ makes that initialisation safe
  // across threads.
  static ReceiverMetrics metrics;
  return metrics;
}

std::string PrometheusLabel(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void ReceiverMetrics::Nak(const std::string& reason) {
  std::lock_guard<std::mutex> lock(nakMutex_);
  auto found = naks_.find(reason);
  if (found != naks_.end()) {
    ++found->second;
  } else {
    // A new reason gets its own entry only while fewer than 32 are kept; after that it counts
    // under "other", which then becomes the 33rd key.
    ++naks_[naks_.size() < kMaxNakReasons ? reason : std::string("other")];
  }
}

void ReceiverMetrics::SetReadings(std::function<std::string()> source) {
  std::lock_guard<std::mutex> lock(readingsMutex_);
  readings_ = std::move(source);
}

void ReceiverMetrics::StoreLatency(double seconds) {
  size_t bucket = 0;
  while (bucket < kLatencyBounds.size() && seconds > kLatencyBounds[bucket]) ++bucket;
  latencyBuckets_[bucket].fetch_add(1, std::memory_order_relaxed);
  latencyCount_.fetch_add(1, std::memory_order_relaxed);
  // The sum is kept in whole microseconds, with any smaller fraction truncated.
  latencyMicros_.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

std::string ReceiverMetrics::Text() const {
  std::string out;
  auto counter = [&](const char* name, const char* help, uint64_t value) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n" + name +
           " " + std::to_string(value) + "\n";
  };
  counter("plovrecv_calls_total", "Calls accepted.", calls_.load());
  counter("plovrecv_acks_total", "ACKs sent.", acks_.load());
  out += "# HELP plovrecv_naks_total NAKs sent, by reason.\n# TYPE plovrecv_naks_total counter\n";
  {
    std::lock_guard<std::mutex> lock(nakMutex_);
    for (const auto& [reason, count] : naks_) {
      out += "plovrecv_naks_total{reason=\"" + PrometheusLabel(reason) + "\"} " +
             std::to_string(count) + "\n";
    }
  }
  counter("plovrecv_stored_total", "Registrations stored by this process.", stored_.load());
  counter("plovrecv_resends_total", "Re-sent cards recognised by this process.", resends_.load());
  out +=
      "# HELP plovrecv_store_seconds Time from a finished file to the store's answer.\n"
      "# TYPE plovrecv_store_seconds histogram\n";
  uint64_t cumulative = 0;
  char bound[32];
  // Buckets are written cumulatively: with 2 samples in bucket 0 and 3 in bucket 1, le 0.001 shows
  // 2 and le 0.0025 shows 5.
  for (size_t i = 0; i <= kLatencyBounds.size(); ++i) {
    cumulative += latencyBuckets_[i].load();
    if (i < kLatencyBounds.size()) {
      std::snprintf(bound, sizeof bound, "%g", kLatencyBounds[i]);
    } else {
      std::snprintf(bound, sizeof bound, "+Inf");
    }
    out += std::string("plovrecv_store_seconds_bucket{le=\"") + bound + "\"} " +
           std::to_string(cumulative) + "\n";
  }
  std::snprintf(bound, sizeof bound, "%.6f", static_cast<double>(latencyMicros_.load()) / 1e6);
  out += std::string("plovrecv_store_seconds_sum ") + bound + "\n";
  out += "plovrecv_store_seconds_count " + std::to_string(latencyCount_.load()) + "\n";
  out += ProcessMetricsText();
  // The callback runs under the lock, so SetReadings cannot swap it in the middle of a call.
  std::lock_guard<std::mutex> lock(readingsMutex_);
  if (readings_) out += readings_();
  return out;
}

}  // namespace plovrecv
