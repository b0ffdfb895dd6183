/*
 * Drives a printer on a Linux printer device node: the node is opened non-blocking whenever no
 * descriptor is held, LPGETSTATUS is read and mapped to the BIOS status byte, and any failed ioctl
 * or unexpected write error drops the descriptor so the next call reopens it.
 */
#include "host/device_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <utility>

#include "host/printer_io.h"

namespace host {

namespace {
// Not there, unplugged or refused: off-line with an error.
constexpr uint8_t kGone = pc::kPrinterIoError;
}  // namespace

// Keeps the top five bits and flips two of them, so the low three bits are always clear; for
// example 0xD8 gives 0x90.
uint8_t BiosStatusFromLp(int lpStatus) {
  return static_cast<uint8_t>((lpStatus & 0xF8) ^ 0x48);
}

DevicePrinterLink::DevicePrinterLink(std::string path) : path_(std::move(path)) {}

bool DevicePrinterLink::Open() {
  fd_.reset(::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  return fd_.valid();
}

uint8_t DevicePrinterLink::Init() {
  if (!Open()) return kGone;
  // The initialise pulse of the port; USB printers have none.
  ::ioctl(fd_.get(), LPRESET);
  return Status();
}

uint8_t DevicePrinterLink::Status() {
  if (!fd_.valid() && !Open()) return kGone;
  int lp = 0;
  if (::ioctl(fd_.get(), LPGETSTATUS, &lp) != 0) {
    // Dropping the descriptor makes the next Status or Write reopen the device.
    fd_.reset();
    return kGone;
  }
  return BiosStatusFromLp(lp);
}

uint8_t DevicePrinterLink::Write(uint8_t ch) {
  if (!fd_.valid() && !Open()) return kGone;
  ssize_t n = WriteNoSigpipe(fd_.get(), &ch, 1);
  if (n == 1) return Status();
  if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
    return static_cast<uint8_t>(Status() | pc::kPrinterTimeOut);
  }
  // Any other write error also drops the descriptor.
  if (errno == ENOSPC) return pc::kPrinterOutOfPaper;
  fd_.reset();
  return kGone;
}

}  // namespace host
