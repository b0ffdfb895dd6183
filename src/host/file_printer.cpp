#include "host/file_printer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "host/printer_io.h"

namespace host {

namespace {
constexpr uint8_t kReady = pc::kPrinterNotBusy | pc::kPrinterSelected;
constexpr uint8_t kFailed = pc::kPrinterIoError;
}  // namespace

FilePrinterLink::FilePrinterLink(std::string path) : path_(std::move(path)) {}

bool FilePrinterLink::Open() {
  // Non-blocking, so that a pipe without a reader fails instead of waiting.
  fd_.reset(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
  return fd_.valid();
}

uint8_t FilePrinterLink::Init() {
  return Open() ? Status() : kFailed;
}

uint8_t FilePrinterLink::Status() {
  if (!fd_.valid() && !Open()) return kFailed;
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0) return kFailed;
  // Bytes written to a removed file would be lost without a trace.
  if (S_ISREG(st.st_mode) && st.st_nlink == 0) return kFailed;
  return kReady;
}

uint8_t FilePrinterLink::Write(uint8_t ch) {
  if (!fd_.valid() && !Open()) return kFailed;
  ssize_t n = WriteNoSigpipe(fd_.get(), &ch, 1);
  if (n == 1) return kReady;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kReady | pc::kPrinterTimeOut;
  return kFailed;
}

}  // namespace host
