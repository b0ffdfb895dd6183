#pragma once
// A Hayes modem and a PLOV receiver behind one FakeLine, scripted by the
// test: in command mode it answers AT commands, ATDT connects, and in data
// mode it reads LF-ended units (login lines and encoded blocks), decodes
// the blocks with the key of the login line and answers as told. "+++"
// in data mode goes back to command mode.

#include <functional>
#include <string>
#include <vector>

#include "codec/block_codec.h"
#include "support/fake_line.h"

namespace testing_pc {

class PlovLine {
 public:
  PlovLine(SerialRig& rig, int com);

  // Modem habits.
  bool present = true;       // false: never answers anything
  bool answerHangUp = true;  // false: +++, ATH and ATQ0E1H get no answer
  std::string connect = "\r\nCONNECT 2400\r\n";
  int connectIdles = 20;
  int replyIdles = 2;

  // Receiver habits: the reply to each login line (default "Login OK #")
  // and to each block (default ACK); an empty reply is silence.
  std::function<std::string(int index, const std::string& line)> onLogin;
  std::function<std::string(int index, const std::string& data)> onBlock;

  // Back to command mode with nothing heard (between calls of one test).
  void Reset();
  // Starts in data mode with a known transfer key (for the block sender alone).
  void StartInDataMode(const std::string& key);

  std::vector<std::string> commands;    // AT commands, CR dropped; "+++" for the escape
  std::vector<std::string> loginLines;  // LF included
  std::vector<std::string> blocks;      // decoded data, "<bad block>" when it did not decode
  std::string key;                      // the transfer key of the last login line
  bool dataMode = false;
  int idlesConnected = 0;

 private:
  void Poll();
  void Command(const std::string& c);
  void Unit(const std::string& unit);
  FakeLine& line_;
  size_t cursor_ = 0;
  char keyBuffer_[plov::kKeyBufferSize] = {};
};

std::string Ack();
std::string Nak();

}  // namespace testing_pc
