#pragma once
// A relay from a loopback TCP port to a unix socket (a throw-away database
// server's) that can be held: while held nothing passes either way and no
// end of a connection is passed on, as across a network that stopped
// carrying packets; released, everything waiting goes through. It can also
// hold back only the server's answers from the moment a client sends a given
// text, and cut every connection.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_pc {

class HeldRelay {
 public:
  explicit HeldRelay(std::string unixPath);
  ~HeldRelay();
  HeldRelay(const HeldRelay&) = delete;
  HeldRelay& operator=(const HeldRelay&) = delete;

  bool started() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  void Hold(bool held);
  // From the moment a client sends text (empty: never), its connection
  // passes the client's bytes only.
  void HoldAnswersAfter(std::string text);
  // Closes every connection there is.
  void Cut();

 private:
  struct Pair {
    int client;
    int server;
    bool answersHeld = false;
  };
  void Run();
  void Wake();

  std::string unixPath_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::mutex mutex_;
  bool held_ = false;
  bool stopping_ = false;
  bool cut_ = false;
  std::string holdAfter_;
  std::vector<Pair> pairs_;  // the relay thread's alone
  std::thread thread_;
};

}  // namespace testing_pc
