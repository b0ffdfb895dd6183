#pragma once
// Counters of the receiving side, kept by the network and writer threads and
// read by the page's /metrics. Updates are lock-free except for a NAK, whose
// reason is one of a few fixed texts.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace plovrecv {

class ReceiverMetrics {
 public:
  // Upper bounds of the store latency buckets, in seconds.
  static constexpr std::array<double, 10> kLatencyBounds = {0.001, 0.0025, 0.005, 0.01, 0.025,
                                                            0.05,  0.1,    0.25,  1.0,  5.0};

  void Call() { calls_.fetch_add(1, std::memory_order_relaxed); }
  void Ack() { acks_.fetch_add(1, std::memory_order_relaxed); }
  void Nak(const std::string& reason);
  void Stored() { stored_.fetch_add(1, std::memory_order_relaxed); }
  void Resent() { resends_.fetch_add(1, std::memory_order_relaxed); }
  void StoreLatency(double seconds);

  // Figures read when asked for rather than counted (such as the oldest
  // stored registration): source's lines follow the counters in Text.
  void SetReadings(std::function<std::string()> source);

  // The counters in Prometheus text format, then the process's own figures
  // and the readings.
  std::string Text() const;

 private:
  std::atomic<uint64_t> calls_{0}, acks_{0}, stored_{0}, resends_{0};
  std::array<std::atomic<uint64_t>, kLatencyBounds.size() + 1> latencyBuckets_{};
  std::atomic<uint64_t> latencyCount_{0};
  std::atomic<uint64_t> latencyMicros_{0};
  mutable std::mutex nakMutex_;
  std::map<std::string, uint64_t> naks_;
  mutable std::mutex readingsMutex_;
  std::function<std::string()> readings_;
};

// The one set of counters of this process.
ReceiverMetrics& Metrics();

// A Prometheus label value: backslash, quote and line feed escaped.
std::string PrometheusLabel(const std::string& value);

}  // namespace plovrecv
