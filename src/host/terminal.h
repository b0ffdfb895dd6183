#pragma once
// The Linux terminal behind the virtual PC's screen and keyboard: the 80 x 25
// cell buffer drawn by the screen writer with the codes of the terminal
// description, in the terminal's alternate screen (so the user's own screen
// comes back at exit), code page 437 as Unicode, the PC attributes as 16
// colours, only changed cells sent; keys turned into BIOS codes.

#include <array>
#include <cstdint>
#include <memory>

#include "host/key_decoder.h"
#include "host/screen_writer.h"
#include "host/terminal_input.h"
#include "host/terminal_mouse.h"
#include "pc/platform.h"
#include "pc/video.h"
#include "posix/unique_fd.h"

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
  void FlushInput() override;
  // The terminal's bell.
  void Beep() override;

  // The PC's mouse driver: the terminal's mouse.
  pc::MouseDriver* mouse() { return &mouse_; }

 private:
  void Present(const pc::VideoBuffer& video);
  bool ReadInput(pc::Pc& pc);
  // Asks the terminal what it speaks and sets the keyboard up for it; true
  // when the description's repeat code was seen to work.
  bool StartInput(bool utf8);
  // Takes up answers to the start-up query that came only after its wait.
  void TakeLateReplies();

  bool active_ = false;
  bool kittyKeys_ = false;  // kitty's keyboard protocol pushed
  posix::UniqueFd wakeFd_;
  std::unique_ptr<ScreenWriter> writer_;
  TerminalInput input_;
  TerminalMouse mouse_;
};

// Whether standard input and output are a terminal the card can run in;
// on failure, the reason in a few words.
bool TerminalUsable(const char** reason);

}  // namespace host
