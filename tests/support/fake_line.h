#pragma once
// A scripted line behind a UART on the hand-stepped FakePc: it records what
// the program sends, lets the test (or a responder) schedule bytes to
// arrive after a number of idles, and on each idle shifts sent bytes out,
// delivers due bytes and raises the UART's interrupt. A SerialRig puts four
// UARTs (COM1-COM4) and their lines on a FakePc with fresh serial, modem
// and session state.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modem/ttrap.h"
#include "pc/ports.h"
#include "pc/scoped.h"
#include "pc/uart.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "support/fake_platform.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"

namespace testing_pc {

class FakeLine : public pc::SerialLink {
 public:
  void Transmit(uint8_t byte) override;
  void SetLine(uint16_t divisor, uint8_t lineControl) override;
  void SetModemControl(uint8_t modemControl) override;

  // Bytes that arrive after `afterIdles` idles (0: at the next idle).
  void Say(const std::string& text, int afterIdles = 0);
  // Called for every line the program sent (text before CR, CR dropped) and
  // for the escape "+++" on its own.
  std::function<void(const std::string&)> onCommand;
  // Called when DTR changes (true: on).
  std::function<void(bool)> onDtr;
  // Modem habit: every byte sent comes straight back.
  bool echo = false;
  // When false, sent bytes stay in the transmit holding register until the
  // test calls ShiftOut.
  bool autoShift = true;

  // One idle: shift out, deliver due bytes, raise the interrupt.
  void Step();
  // Puts the held byte on the line; true when there was one.
  bool ShiftOut();

  pc::Uart8250* uart = nullptr;
  std::string sent;
  std::vector<uint16_t> divisors;  // each divisor programmed through DLAB
  std::vector<uint8_t> modemControls;
  bool dtr = false;
  size_t pendingBytes() const { return incoming_.size(); }

 private:
  void Deliver();
  std::string partial_;
  uint8_t lastLineControl_ = 0;
  std::deque<std::pair<int, uint8_t>> incoming_;  // idles left, byte
  std::deque<bool> dtrChanges_;
};

class SerialRig {
 public:
  // COM ports (1-4) that have a UART; the others read FFh.
  explicit SerialRig(std::initializer_list<int> present = {1, 2, 3, 4});
  ~SerialRig();

  FakeLine& line(int com) { return *lines_[static_cast<size_t>(com - 1)]; }
  pc::Uart8250& uart(int com) { return *uarts_[static_cast<size_t>(com - 1)]; }
  pc::Pic8259& pic() { return ports_.pic(); }
  // Sets abortPending after n idles.
  void AbortAfter(int idles);

  FakePc fake;

 private:
  pc::PortSpace ports_{fake.pc};
  std::array<std::unique_ptr<FakeLine>, 4> lines_;
  std::array<std::unique_ptr<pc::Uart8250>, 4> uarts_;
  plov::CommState comm_;
  plov::ScopedCommState scopedComm_{comm_};
  // Fresh timers, modem settings, match slots, session flags and report
  // output for each rig, however many a test makes.
  pc::Scoped<plov::TimerState> timers_;
  pc::Scoped<plov::ModemSettings> modemSettings_;
  pc::Scoped<plov::MatchState> matchSlots_;
  pc::Scoped<plov::SessionFlags> sessionFlags_;
  pc::Scoped<plov::StatusState> status_;
  int abortAt_ = -1;
};

// Collects status reports: the code and, in text mode, the text.
struct StatusRecord {
  int code;
  std::string text;
};
std::vector<StatusRecord>& StatusLog();
int16_t RecordStatus(int16_t code);
// Texts of the text-mode reports, in order.
std::vector<std::string> StatusTexts();

}  // namespace testing_pc
