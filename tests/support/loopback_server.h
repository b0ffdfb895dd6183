#pragma once
// A TCP server on 127.0.0.1 for one call: it echoes, keeps what it hears
// (sink), or hangs up at once (in order, or with a reset); it may send a
// payload of its own first. It records what it received and whether the
// caller closed the connection.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testing_pc {

class LoopbackServer {
 public:
  enum class Mode { kEcho, kHangUp, kReset, kSink };

  explicit LoopbackServer(Mode mode, std::string payload = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool started() const { return listen_ >= 0; }
  int port() const { return port_; }
  // "127.0.0.1:PORT"
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  bool WaitForClose(std::chrono::milliseconds limit);
  bool WaitForReceived(size_t bytes, std::chrono::milliseconds limit);
  std::string received();

 private:
  void Serve();

  Mode mode_;
  std::string payload_;
  int listen_ = -1;
  int stop_[2] = {-1, -1};  // written to end the thread
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  bool peerClosed_ = false;
};

}  // namespace testing_pc
