/*
 * Plays the modem and receiver on a fake line by reading what the program under test wrote
 * (line_.sent) from a cursor on each idle tick. Poll splits new bytes: in command mode at CR into
 * AT commands, in data mode at LF into units, with "+++" going back to command mode. Replies go
 * out through line_.Say after a delay counted in idles, and tests may replace the receiver's
 * replies with onLogin and onBlock.
 */
#include "support/plov_line.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace testing_pc {

std::string Ack() {
  return std::string(1, static_cast<char>(plov::kAck));
}
std::string Nak() {
  return std::string(1, static_cast<char>(plov::kNak));
}

PlovLine::PlovLine(SerialRig& rig, int com) : line_(rig.line(com)) {
  // The hook keeps this pointer, so the line must outlive the rig's idle calls.
  rig.fake.platform.onIdle.push_back([this] { Poll(); });
}

void PlovLine::Reset() {
  dataMode = false;
  // The cursor jumps to the end, so bytes already sent are never parsed again.
  cursor_ = line_.sent.size();
  commands.clear();
  loginLines.clear();
  blocks.clear();
}

void PlovLine::StartInDataMode(const std::string& k) {
  dataMode = true;
  key = k;
  // snprintf cuts a key too long for the buffer and always ends it with a zero.
  std::snprintf(keyBuffer_, sizeof keyBuffer_, "%s", k.c_str());
}

void PlovLine::Poll() {
  if (dataMode) ++idlesConnected;
  const std::string& sent = line_.sent;
  while (cursor_ < sent.size()) {
    if (!dataMode) {
      size_t cr = sent.find('\r', cursor_);
      // A command without its CR yet waits for a later poll.
      if (cr == std::string::npos) break;
      std::string c = sent.substr(cursor_, cr - cursor_);
      cursor_ = cr + 1;
      Command(c);
      continue;
    }
    // Only the three bytes at the cursor are checked, so "+++" switches mode only at the start of
    // a unit.
    if (sent.compare(cursor_, 3, "+++") == 0) {
      cursor_ += 3;
      dataMode = false;
      commands.push_back("+++");
      if (present && answerHangUp) line_.Say("\r\nOK\r\n", replyIdles);
      continue;
    }
    size_t lf = sent.find('\n', cursor_);
    if (lf == std::string::npos) break;
    std::string unit = sent.substr(cursor_, lf + 1 - cursor_);
    cursor_ = lf + 1;
    Unit(unit);
  }
}

void PlovLine::Command(const std::string& c) {
  commands.push_back(c);
  if (!present || c.empty()) return;
  if (c.rfind("ATDT", 0) == 0 || c.rfind("ATDP", 0) == 0) {
    line_.Say(connect, connectIdles);
    dataMode = true;
    return;
  }
  bool hangUp = c == "ATH" || c == "ATQ0E1H" || c.rfind("+++", 0) == 0;
  if (hangUp && !answerHangUp) return;
  line_.Say("\r\nOK\r\n", replyIdles);
}

void PlovLine::Unit(const std::string& unit) {
  // A unit is a block when every byte before its LF has the high bit set; a lone LF is taken as a
  // login line.
  bool block = std::all_of(unit.begin(), unit.end() - 1,
                           [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
  std::string reply;
  if (!block || unit.size() == 1) {
    loginLines.push_back(unit);
    size_t blank = unit.rfind(' ');
    if (blank != std::string::npos) {
      // The key is the text after the last space, LF dropped: "... ABC\n" gives "ABC".
      StartInDataMode(unit.substr(blank + 1, unit.size() - blank - 2));
    }
    reply = onLogin ? onLogin(static_cast<int>(loginLines.size()) - 1, unit) : "Login OK #";
  } else {
    std::vector<uint8_t> bytes(unit.begin(), unit.end() - 1);
    int length = static_cast<int>(bytes.size());
    int check =
        plov::DecodeBlock(std::span<uint8_t>(bytes), length, keyBuffer_, plov::kEncodingPacked);
    // A block that fails to decode is still recorded and still passed to onBlock, as "<bad
    // block>".
    std::string data = check == 0 ? std::string(bytes.begin(), bytes.begin() + length)
                                  : std::string("<bad block>");
    blocks.push_back(data);
    reply = onBlock ? onBlock(static_cast<int>(blocks.size()) - 1, data) : Ack();
  }
  if (!reply.empty()) line_.Say(reply, replyIdles);
}

}  // namespace testing_pc
