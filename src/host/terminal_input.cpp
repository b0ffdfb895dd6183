/*
 * Bytes from the terminal go through the key reader into events. Keep fills in the console's
 * modifier flags for keys that came without them and queues events up to kQueueLimit. Deliver
 * hands every leading mouse report to the mouse, then one key at a time to the BIOS keyboard with
 * that key's shift flags. Read does nothing until Start has given it a descriptor.
 */
#include "host/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "pc/pc.h"

namespace host {

namespace {
constexpr uint8_t kModifierBits = pc::kLeftShift | pc::kRightShift | pc::kCtrl | pc::kAlt;

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
}
}  // namespace

// Where the terminal reported modifiers, its flags replace Shift, Ctrl, Alt and Caps Lock;
// otherwise only Shift can be inferred, so Ctrl and Alt are cleared and Caps Lock is kept.
uint8_t ShiftFlagsAfter(uint8_t before, const DecodedKey& key) {
  if (key.modsKnown)
    return static_cast<uint8_t>((before & ~(kModifierBits | pc::kCapsLock)) | key.flags);
  uint8_t flags = before & ~kModifierBits;
  if (key.shift) flags |= pc::kLeftShift;
  return flags;
}

void TerminalInput::Start(int fd) {
  fd_ = fd;
  console_.Open(fd);
}

bool TerminalInput::Keep(std::vector<InputEvent>& events) {
  bool kept = true;
  uint8_t consoleFlags = 0;
  // The console is asked once per batch, and only when there are events; its flags then stand for
  // every key in the batch.
  bool console = !events.empty() && console_.Read(&consoleFlags);
  for (InputEvent& e : events) {
    // Past the limit the loop still runs to the end, so the vector is cleared and false is
    // returned.
    if (keys_.size() >= kQueueLimit) {
      kept = false;
      continue;
    }
    if (console && e.kind == InputEvent::Kind::kKey && !e.key.modsKnown) {
      e.key.modsKnown = true;
      e.key.flags = consoleFlags;
      e.key.shift = consoleFlags & pc::kLeftShift;
    }
    keys_.push_back(e);
  }
  events.clear();
  return kept;
}

bool TerminalInput::Take(const char* data, size_t size) {
  std::vector<InputEvent> events;
  reader_.Feed(data, size, events);
  return Keep(events);
}

bool TerminalInput::Read() {
  if (fd_ < 0) return true;
  bool kept = true;
  char buffer[4096];
  for (int waits = 0;;) {
    // A zero timeout drains whatever is already there without blocking.
    while (Readable(fd_, 0)) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the terminal is gone; the caller sees the hang-up
      kept = Take(buffer, static_cast<size_t>(n)) && kept;
    }
    if (!reader_.Pending()) break;
    // Part of an Escape sequence: the rest follows at once or never.
    if (++waits > 4 || !Readable(fd_, kEscapeWaitMs)) {
      std::vector<InputEvent> events;
      reader_.Timeout(events);
      kept = Keep(events) && kept;
      break;
    }
  }
  return kept;
}

bool TerminalInput::Deliver(pc::Pc& pc, TerminalMouse* mouse) {
  bool moved = false;
  // Mouse reports ahead of the next key go out even while the BIOS keyboard is full.
  while (!keys_.empty() && keys_.front().kind == InputEvent::Kind::kMouse) {
    if (mouse != nullptr) mouse->Report(keys_.front().mouse);
    keys_.pop_front();
    moved = true;
  }
  // A key waits while the BIOS keyboard still holds one, so its shift flags are set only as it
  // goes in.
  if (keys_.empty() || pc.keyboard.Waiting()) return moved;
  const DecodedKey& key = keys_.front().key;
  pc.keyboard.shiftFlags = ShiftFlagsAfter(pc.keyboard.shiftFlags, key);
  pc.keyboard.Push(key.code);
  keys_.pop_front();
  return true;
}

void TerminalInput::Flush() {
  // Reading first pulls in bytes still waiting at the terminal, so those are dropped too.
  Read();
  reader_.Clear();
  keys_.clear();
}

}  // namespace host
