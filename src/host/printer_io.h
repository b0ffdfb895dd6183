#pragma once
// Small pieces the printer links share: an owned file descriptor and a
// one-byte write that cannot kill the program with SIGPIPE.

#include <sys/types.h>

#include <cstddef>

namespace host {

class PrinterFd {
 public:
  PrinterFd() = default;
  explicit PrinterFd(int fd) : fd_(fd) {}
  ~PrinterFd() { Reset(); }
  PrinterFd(const PrinterFd&) = delete;
  PrinterFd& operator=(const PrinterFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// write(2) with SIGPIPE held back: a reader that went away gives EPIPE.
// Retries on EINTR. Returns what write returned, errno set on failure.
ssize_t WriteNoSigpipe(int fd, const void* data, size_t size);

}  // namespace host
