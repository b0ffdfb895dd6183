#pragma once
// The Linux terminal behind the virtual PC's screen and keyboard: the 80 x 25
// cell buffer drawn with ncursesw in the terminal's alternate screen (so the
// user's own screen comes back at exit), code page 437 as Unicode, the PC
// attributes as 16 colours, only changed cells sent; keys turned into BIOS
// codes.

#include <array>
#include <cstdint>

#include "host/key_decoder.h"
#include "pc/platform.h"
#include "pc/video.h"

struct screen;

namespace host {

class Terminal : public pc::Platform {
 public:
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Start(const char** reason) override;
  void Stop() override;
  void Pump(pc::Pc& pc, int timeoutMs) override;
  void Wake() override;

 private:
  void Present(const pc::VideoBuffer& video);
  bool ReadInput(pc::Pc& pc);
  short PairFor(uint8_t attr);

  ::screen* screen_ = nullptr;
  bool active_ = false;
  int wakeFd_ = -1;
  bool fullRedraw_ = true;
  pc::VideoBuffer::Screen shown_{};
  int shownCursorRow_ = -1, shownCursorCol_ = -1;
  int shownCursorVisible_ = -1;
  std::array<bool, 256> pairReady_{};
  bool manyColours_ = false;
  bool colour_ = false;
  ModifiedKeyCodes modified_;
};

// Whether standard input and output are a terminal the card can run in;
// on failure, the reason in a few words.
bool TerminalUsable(const char** reason);

}  // namespace host
