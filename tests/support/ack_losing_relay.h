#pragma once
// A relay on a loopback port between plovmodem and plovrecv that loses the
// receiver's answer to the end block of the first call: the receiver has
// stored the card, the card never hears so. Later calls pass unchanged.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace testing_pc {

class AckLosingRelay {
 public:
  enum class Loss {
    kDropTheLine,   // the answer is swallowed and the call ended at once
    kHoldTheAnswer  // the answer is swallowed and the call kept until the card ends it
  };

  AckLosingRelay(uint16_t receiverPort, Loss loss);
  ~AckLosingRelay();
  AckLosingRelay(const AckLosingRelay&) = delete;
  AckLosingRelay& operator=(const AckLosingRelay&) = delete;

  bool started() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  // Waits until the answer to the first call's end block has been lost.
  bool WaitForLostAnswer(int timeoutMs);
  // Waits until `count` calls have ended.
  bool WaitForCallsEnded(int count, int timeoutMs);
  // What went wrong inside the relay, if anything.
  std::string Problem();

 private:
  void Run();
  void Relay(int cardSide, bool lossy);
  void Note(bool lostAnswer, bool callEnded, const std::string& problem = {});
  template <typename Ready>
  bool Wait(int timeoutMs, Ready ready);

  uint16_t receiverPort_;
  Loss loss_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};  // written to end the relay's thread
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool lostAnswer_ = false;
  int callsEnded_ = 0;
  std::string problem_;
  std::thread thread_;
};

}  // namespace testing_pc
