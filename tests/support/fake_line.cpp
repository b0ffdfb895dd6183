/*
 * Plays the line side of each UART, and builds the rig that wires four of them into a FakePc.
 * Transmit records every byte, echoes it when asked, and splits the stream into commands at CR or
 * on "+++". Say queues bytes with an idle count that Deliver counts down. Each Step runs from an
 * idle hook the rig installs: it drains the transmitter, feeds due bytes to the UART and services
 * it. Status reports collect in a process-wide log.
 */
#include "support/fake_line.h"

#include "modem/ttrap.h"
#include "pc/com_ports.h"
#include "serial/com_port.h"
#include "serial/timing.h"
#include "transfer/session_flags.h"

namespace testing_pc {

void FakeLine::Transmit(uint8_t byte) {
  sent.push_back(static_cast<char>(byte));
  // An echoed byte is due at once and arrives on the next Deliver.
  if (echo) incoming_.emplace_back(0, byte);
  if (byte == '\r') {
    std::string command = std::move(partial_);
    partial_.clear();
    if (onCommand) onCommand(command);
    return;
  }
  partial_.push_back(static_cast<char>(byte));
  // Only when the whole pending text is exactly "+++" is it reported, at its third byte and with
  // no CR; "AT+++" stays part of a line.
  if (partial_ == "+++") {
    partial_.clear();
    if (onCommand) onCommand("+++");
  }
}

void FakeLine::SetLine(uint16_t divisor, uint8_t lineControl) {
  // A divisor counts as programmed when DLAB is cleared after being set.
  if ((lastLineControl_ & 0x80) && !(lineControl & 0x80)) divisors.push_back(divisor);
  lastLineControl_ = lineControl;
}

void FakeLine::SetModemControl(uint8_t modemControl) {
  modemControls.push_back(modemControl);
  // Bit 0 of the modem control value is DTR, and onDtr fires only when it changes.
  bool on = modemControl & 1;
  if (on != dtr) {
    dtr = on;
    if (onDtr) onDtr(on);
  }
}

void FakeLine::Say(const std::string& text, int afterIdles) {
  for (char c : text) incoming_.emplace_back(afterIdles, static_cast<uint8_t>(c));
}

bool FakeLine::ShiftOut() {
  // With no UART or no held byte nothing happens; otherwise the byte counts as sent and the UART
  // is serviced.
  if (uart == nullptr || !uart->TransmitterBusy()) return false;
  uart->TransmitterEmpty();
  uart->Service();
  return true;
}

void FakeLine::Deliver() {
  std::vector<uint8_t> due;
  // Only the front run of due bytes is taken, which keeps the order of Say calls. Say("ab", 2)
  // then Say("c") gives counts 2,2,0; the counts drop to 1,1,-1 and then 0,0,-2, and all three
  // bytes arrive on the third idle.
  while (!incoming_.empty() && incoming_.front().first <= 0) {
    due.push_back(incoming_.front().second);
    incoming_.pop_front();
  }
  for (auto& item : incoming_) --item.first;
  size_t done = 0;
  // Receive may take fewer bytes than offered, so servicing between calls lets it drain; once a
  // call takes none, the rest of this idle's bytes are not put back in the queue.
  while (done < due.size()) {
    size_t n = uart->Receive(due.data() + done, due.size() - done);
    done += n;
    uart->Service();
    if (n == 0) break;
  }
}

void FakeLine::Step() {
  if (uart == nullptr) return;
  if (autoShift) {
    // The whole transmit ring goes out in one idle (a few bytes at modem
    // speed take well under a tick).
    for (int i = 0; i < 5000 && ShiftOut(); ++i) {
    }
  }
  Deliver();
  uart->Service();
}

SerialRig::SerialRig(std::initializer_list<int> present) {
  fake.pc.ports = &ports_;
  for (int com : present) {
    // COM n uses table entry n-1; its UART sits on that entry's base port and IRQ and claims eight
    // ports.
    auto index = static_cast<size_t>(com - 1);
    const pc::ComPortEntry& entry = pc::comPortTable[index];
    lines_[index] = std::make_unique<FakeLine>();
    uarts_[index] =
        std::make_unique<pc::Uart8250>(entry.basePort, entry.irq, ports_.pic(), *lines_[index]);
    lines_[index]->uart = uarts_[index].get();
    ports_.Claim(entry.basePort, 8, uarts_[index].get());
  }
  fake.platform.onIdle.push_back([this] {
    for (auto& l : lines_) {
      if (l) l->Step();
    }
    // The count drops once per idle: AbortAfter(0) or AbortAfter(1) sets the flag on the next idle
    // and AbortAfter(3) on the third, after which -1 turns the countdown off.
    if (abortAt_ >= 0 && --abortAt_ <= 0) {
      plov::TheSessionFlags().abortPending = true;
      abortAt_ = -1;
    }
  });
}

SerialRig::~SerialRig() {
  // The rig's body runs before its members go, so the comm state is closed while the UARTs still
  // exist; ports is cleared because ports_ is destroyed before fake.
  plov::CommClose();
  fake.pc.ports = nullptr;
}

void SerialRig::AbortAfter(int idles) {
  abortAt_ = idles;
}

std::vector<StatusRecord>& StatusLog() {
  // A function-local static, so records stay for the whole test process, across tests, until a
  // caller clears it.
  static std::vector<StatusRecord> log;
  return log;
}

int16_t RecordStatus(int16_t code) {
  StatusLog().push_back({code, plov::StatusOutputText()});
  // Returns 0 whatever the code.
  return 0;
}

std::vector<std::string> StatusTexts() {
  std::vector<std::string> texts;
  for (const StatusRecord& r : StatusLog()) {
    if (!r.text.empty()) texts.push_back(r.text);
  }
  return texts;
}

}  // namespace testing_pc
