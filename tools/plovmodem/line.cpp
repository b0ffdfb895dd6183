/*
 * Opens the two kinds of line and keeps their descriptors. PtyLine::Open creates a
 * pseudo-terminal, holds a slave descriptor of its own, puts the slave in raw mode, watches the
 * slave path with inotify and publishes it through a symlink. The destructor removes that symlink
 * only while it still points at this pty. ReadNotices turns inotify events into a count of users
 * and the opened, allClosed and reopened flags. SerialLine::Open checks the speed against a fixed
 * table before touching the device, then configures it raw with no flow control and raises DTR and
 * RTS.
 */
#include "line.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plovmodem {

namespace {

// Reads errno when it is called, so it must follow the failing system call directly, before
// anything else can change errno.
std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Finds the termios constant for a numeric rate by a linear search. It returns false for any rate
// not in the table, such as 14400, so the caller can refuse that rate before opening the device.
bool SpeedFor(unsigned baud, speed_t& speed) {
  static constexpr struct {
    unsigned baud;
    speed_t speed;
  } kSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                 {150, B150},       {200, B200},       {300, B300},       {600, B600},
                 {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                 {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                 {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (const auto& entry : kSpeeds) {
    if (entry.baud == baud) {
      speed = entry.speed;
      return true;
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<PtyLine> PtyLine::Open(const std::string& linkPath, std::string& error) {
  std::unique_ptr<PtyLine> line(new PtyLine());
  line->linkPath_ = linkPath;
  // Non-blocking, so the emulator's single poll loop never stalls on the master while reading or
  // writing it.
  line->master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!line->master_.valid()) {
    error = Errno("cannot create a pseudo-terminal");
    return nullptr;
  }
  char name[128];
  if (::grantpt(line->master_.get()) != 0 || ::unlockpt(line->master_.get()) != 0 ||
      ::ptsname_r(line->master_.get(), name, sizeof name) != 0) {
    error = Errno("cannot unlock the pseudo-terminal");
    return nullptr;
  }
  line->slavePath_ = name;
  line->slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!line->slave_.valid()) {
    error = Errno("cannot open " + line->slavePath_);
    return nullptr;
  }
  // Raw, so that nothing is echoed or translated between the two sides
  // until the computer sets the line up its own way.
  termios tio{};
  if (::tcgetattr(line->slave_.get(), &tio) == 0) {
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&tio, B2400);
    ::tcsetattr(line->slave_.get(), TCSANOW, &tio);
  }

  // Without notices the line still works; a call then outlives a computer
  // that closes the line without hanging up.
  line->notices_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // The watch is on the slave device path rather than the symlink, so opens through the link and
  // opens by the pty name both count. Opens made before the watch existed, such as the emulator's
  // own slave descriptor above, are never counted.
  if (line->notices_.valid() &&
      ::inotify_add_watch(line->notices_.get(), name, IN_OPEN | IN_CLOSE) < 0) {
    line->notices_.reset();
  }

  struct stat st {};
  if (::lstat(linkPath.c_str(), &st) != 0) {
    // Nothing there: symlink() itself refuses should something appear now.
    if (::symlink(line->slavePath_.c_str(), linkPath.c_str()) != 0) {
      error = Errno("cannot create the symlink " + linkPath);
      return nullptr;
    }
    line->linked_ = true;
    return line;
  }
  if (!S_ISLNK(st.st_mode)) {
    error = linkPath + " exists and is not a symlink; not replacing it";
    return nullptr;
  }
  // A link whose target still exists may be another emulator's line, still
  // in use, or a link the user made: it is not ours to take.
  struct stat target {};
  // stat() follows the link, so success means its target is present.
  if (::stat(linkPath.c_str(), &target) == 0) {
    char old[256];
    const ssize_t n = ::readlink(linkPath.c_str(), old, sizeof old - 1);
    error = linkPath + " is a symlink to " +
            (n > 0 ? std::string(old, static_cast<size_t>(n)) : "?") +
            ", which exists (another plovmodem may still be using it); not replacing it. "
            "Remove the link if nothing uses it, or choose another path";
    return nullptr;
  }
  // A stale link, left behind by a program that ended without removing it.
  // The new link is made beside it and moved over, so that the path never
  // points nowhere.
  const std::string temporary = linkPath + ".new" + std::to_string(::getpid());
  if (::symlink(line->slavePath_.c_str(), temporary.c_str()) != 0) {
    error = Errno("cannot create the symlink " + linkPath);
    return nullptr;
  }
  if (::rename(temporary.c_str(), linkPath.c_str()) != 0) {
    error = Errno("cannot create the symlink " + linkPath);
    ::unlink(temporary.c_str());
    return nullptr;
  }
  line->linked_ = true;
  return line;
}

PtyLine::~PtyLine() {
  if (!linked_) return;
  char target[256];
  // readlink() does not terminate the text, so its returned length bounds the comparison. A link
  // that is gone, or that now points at another pty, is left alone.
  const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
  if (n >= 0 && std::string(target, static_cast<size_t>(n)) == slavePath_) {
    ::unlink(linkPath_.c_str());
  }
}

Line::Notices PtyLine::ReadNotices() {
  Notices notices;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    // Reads until the non-blocking descriptor has nothing left, so one call drains every pending
    // event.
    const ssize_t n = ::read(notices_.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    // Events vary in length: each is the fixed header plus `len` bytes of name, which is how `at`
    // steps to the next event.
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // An open that comes after the last close in the same batch counts as a reopen. For example,
      // open, close, open in one read gives opened, allClosed and reopened all true.
      if ((event->mask & IN_OPEN) != 0) {
        ++users_;
        (notices.allClosed ? notices.reopened : notices.opened) = true;
      }
      // users_ is tested first so that a close whose open was never seen cannot take the count
      // below zero. allClosed is set only on the step from one user to none.
      if ((event->mask & IN_CLOSE) != 0 && users_ > 0 && --users_ == 0) notices.allClosed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return notices;
}

// TCIFLUSH on the slave drops whatever the master wrote that the computer has not yet read.
void PtyLine::DiscardUnread() {
  ::tcflush(slave_.get(), TCIFLUSH);
}

std::unique_ptr<SerialLine> SerialLine::Open(const std::string& device, unsigned baud,
                                             std::string& error) {
  speed_t speed{};
  if (!SpeedFor(baud, speed)) {
    error = std::to_string(baud) + " is not a speed this serial line can run at";
    return nullptr;
  }
  std::unique_ptr<SerialLine> line(new SerialLine());
  line->device_ = device;
  line->fd_.reset(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!line->fd_.valid()) {
    error = Errno("cannot open " + device);
    return nullptr;
  }
  termios tio{};
  // tcgetattr() fails on anything that is not a terminal, which is why that failure is reported as
  // "not a serial line".
  if (::tcgetattr(line->fd_.get(), &tio) != 0) {
    error = Errno(device + " is not a serial line");
    return nullptr;
  }
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // cfmakeraw() already sets eight data bits. Clearing these flags leaves one stop bit, no parity
  // and no hardware flow control.
  tio.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
  ::cfsetspeed(&tio, speed);
  if (::tcsetattr(line->fd_.get(), TCSANOW, &tio) != 0) {
    error = Errno("cannot set up " + device);
    return nullptr;
  }
  ::tcflush(line->fd_.get(), TCIOFLUSH);
  int bits = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(line->fd_.get(), TIOCMBIS, &bits);  // not every device has the lines
  return line;
}

std::optional<bool> SerialLine::DtrPresent() const {
  int bits = 0;
  // Either DSR or DCD up counts as DTR present. A failed ioctl means the device cannot tell, which
  // is different from DTR being down.
  if (::ioctl(fd_.get(), TIOCMGET, &bits) != 0) return std::nullopt;
  return (bits & (TIOCM_DSR | TIOCM_CD)) != 0;
}

}  // namespace plovmodem
