/*
 * Blocks SIGPIPE around one write, so a reader that went away gives EPIPE instead of killing the
 * program. If that write raised a SIGPIPE that was not already pending, it is taken with a
 * zero-timeout sigtimedwait before the old mask comes back.
 */
#include "host/printer_io.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace host {

ssize_t WriteNoSigpipe(int fd, const void* data, size_t size) {
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE pending before the write is not this write's and is left for the old mask to
  // deliver.
  bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

  ssize_t result;
  do {
    result = ::write(fd, data, size);
  } while (result < 0 && errno == EINTR);
  int error = errno;

  if (result < 0 && error == EPIPE && !alreadyPending) {
    // Take the SIGPIPE this write raised before unblocking it.
    struct timespec zero = {0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // Restored because sigtimedwait and pthread_sigmask may change errno after the write.
  errno = error;
  return result;
}

}  // namespace host
