#pragma once
// A UART's line on the host: a terminal device (a serial port or a pty,
// raw 8N1, speed from the divisor, DTR through the modem-control ioctls
// where the device has them) or a TCP connection ("tcp:HOST:PORT"). An I/O
// thread moves bytes between the descriptor and the UART and raises the
// UART's interrupt; a thread that has nothing to do sleeps in poll.
//
// Received bytes reach the UART no faster than the programmed line rate
// (ten bits a character), as they would on a wire: a pty or a socket could
// otherwise pour in data faster than any UART, and the driver's rings are
// sized for line rates.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/serial_link.h"
#include "pc/uart.h"
#include "posix/unique_fd.h"

namespace host {

class FdSerialLink : public pc::SerialLink {
 public:
  // Opens the line; nullptr with a reason in error when the path does not
  // exist, is not a terminal, is in use, or the connection fails.
  static std::unique_ptr<FdSerialLink> Open(const std::string& name, std::string& error);
  ~FdSerialLink() override;

  // Starts moving bytes for uart. Call once, before the program uses it.
  void Start(pc::Uart8250& uart);
  // Stops the I/O thread; the UART then hears nothing more from the line.
  void Stop();

  void Transmit(uint8_t byte) override;
  void SetLine(uint16_t divisor, uint8_t lineControl) override;
  void SetModemControl(uint8_t modemControl) override;

  bool isTerminal() const { return terminal_; }

 private:
  FdSerialLink(posix::UniqueFd fd, posix::UniqueFd wake, bool terminal);
  void Run();
  void Signal();

  posix::UniqueFd fd_;
  posix::UniqueFd wake_;  // eventfd: new bytes to send, or stop
  const bool terminal_;
  pc::Uart8250* uart_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<uint8_t> out_;               // written by the program, not yet taken by the thread
  uint16_t divisor_ = 0;                   // last speed given to the terminal
  std::atomic<uint16_t> lineDivisor_{48};  // paces delivery to the UART
  int dtr_ = -1;
};

// Baud rate constant for a UART divisor (115200 / divisor, nearest that
// termios knows).
unsigned SpeedForDivisor(uint16_t divisor);

}  // namespace host
