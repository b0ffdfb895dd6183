#pragma once
// The serial line between the computer and the emulated modem: either a
// pseudo-terminal whose slave side the computer opens through a symlink, or
// a real serial device.

#include <memory>
#include <optional>
#include <string>

#include "posix/unique_fd.h"

namespace plovmodem {

class Line {
 public:
  virtual ~Line() = default;
  // Non-blocking descriptor to read and write the computer's bytes.
  virtual int fd() const = 0;
  virtual std::string Describe() const = 0;
  // Whether the computer holds DTR up; nothing when this line cannot tell.
  virtual std::optional<bool> DtrPresent() const { return std::nullopt; }
  // Whether a read or write error is passing (a pty between two users) or
  // the end of the line (a serial device that went away).
  virtual bool ErrorsPass() const = 0;

  // Where the line can tell when the computer opens and closes it: a
  // descriptor that becomes readable then, or -1.
  virtual int noticeFd() const { return -1; }
  struct Notices {
    bool opened = false;     // someone opened the line
    bool allClosed = false;  // then the last user closed it
    bool reopened = false;   // and someone opened it again
  };
  virtual Notices ReadNotices() { return {}; }
  // Throws away the bytes sent to the computer that it has not read.
  virtual void DiscardUnread() {}
};

// A pseudo-terminal with a symlink to its slave side. The emulator keeps a
// slave descriptor of its own open, so the computer may open and close the
// slave as often as it likes without hanging up the master. The symlink is
// removed again when the line goes, if it still points at this pty.
class PtyLine : public Line {
 public:
  // Nothing, with `error` set, when the pty or the symlink cannot be made.
  // A symlink already at `linkPath` is replaced only when its target is
  // gone; a live symlink or any other file there is left alone and is an
  // error.
  static std::unique_ptr<PtyLine> Open(const std::string& linkPath, std::string& error);
  ~PtyLine() override;

  int fd() const override { return master_.get(); }
  std::string Describe() const override { return linkPath_ + " -> " + slavePath_; }
  bool ErrorsPass() const override { return true; }
  const std::string& slavePath() const { return slavePath_; }

  // Opens and closes of the slave device, seen through inotify: the closing
  // of the line is what a real modem sees as the computer dropping DTR.
  int noticeFd() const override { return notices_.get(); }
  Notices ReadNotices() override;
  void DiscardUnread() override;

 private:
  PtyLine() = default;
  posix::UniqueFd master_;
  posix::UniqueFd slave_;
  posix::UniqueFd notices_;
  int users_ = 0;
  std::string slavePath_;
  std::string linkPath_;
  bool linked_ = false;
};

// A real serial device, raw 8N1, no flow control, modem-control lines
// ignored for opening (CLOCAL), DTR and RTS raised towards the computer.
class SerialLine : public Line {
 public:
  static std::unique_ptr<SerialLine> Open(const std::string& device, unsigned baud,
                                          std::string& error);

  int fd() const override { return fd_.get(); }
  std::string Describe() const override { return device_; }
  // The computer's DTR arrives as DSR (or as DCD, with some cables).
  std::optional<bool> DtrPresent() const override;
  bool ErrorsPass() const override { return false; }

 private:
  SerialLine() = default;
  posix::UniqueFd fd_;
  std::string device_;
};

}  // namespace plovmodem
