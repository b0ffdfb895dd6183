#pragma once
// The keyboard side of the terminal: reads the bytes the terminal sends,
// decodes them into keys, and keeps the keys the system has not taken yet
// in a queue of its own, so that a long paste loses nothing. The BIOS
// keyboard gets one key at a time, with the shift flags of that key.

#include <cstddef>
#include <deque>
#include <vector>

#include "host/console_modifiers.h"
#include "host/key_reader.h"
#include "host/terminal_mouse.h"

namespace pc {
class Pc;
}

namespace host {

class TerminalInput {
 public:
  // Keys waiting beyond this many are dropped (the caller rings the bell).
  static constexpr size_t kQueueLimit = 65536;
  // How long the rest of an Escape sequence may take to come.
  static constexpr int kEscapeWaitMs = 25;

  // Reads from fd from now on; sequences the terminal description names are
  // added to the known ones.
  void Start(int fd);
  void AddSequence(const std::string& bytes, DecodedKey key) { reader_.AddSequence(bytes, key); }
  void SetBackspace(char byte) { reader_.SetBackspace(byte); }
  void SetModifiersReported(bool on) { reader_.SetModifiersReported(on); }
  void SetUtf8(bool on) { reader_.SetUtf8(on); }
  TerminalReplies TakeReplies() { return reader_.TakeReplies(); }
  void OweCursorReport() { reader_.OweCursorReport(); }

  // Takes in every byte the terminal has sent so far. Returns false when
  // keys had to be dropped because too many were waiting.
  bool Read();
  // Moves the next waiting key into the BIOS keyboard when that is empty,
  // and mouse reports to the mouse; true when a key or a report moved.
  bool Deliver(pc::Pc& pc, TerminalMouse* mouse = nullptr);
  // Drops every key typed so far, also those still in the terminal.
  void Flush();

  size_t waiting() const { return keys_.size(); }

  // Decodes bytes as if the terminal had sent them (tests and Read).
  bool Take(const char* data, size_t size);

 private:
  bool Keep(std::vector<InputEvent>& events);

  int fd_ = -1;
  KeyReader reader_;
  ConsoleModifiers console_;
  std::deque<InputEvent> keys_;
};

// The BIOS shift flags after a key: what the terminal told, or else Shift
// from a visibly shifted key (Ctrl and Alt cleared).
uint8_t ShiftFlagsAfter(uint8_t before, const DecodedKey& key);

}  // namespace host
