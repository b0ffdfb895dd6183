#pragma once
// A write that the printer links share: it cannot kill the program with
// SIGPIPE.

#include <sys/types.h>

#include <cstddef>

namespace host {

// write(2) with SIGPIPE held back: a reader that went away gives EPIPE.
// Retries on EINTR. Returns what write returned, errno set on failure.
ssize_t WriteNoSigpipe(int fd, const void* data, size_t size);

}  // namespace host
