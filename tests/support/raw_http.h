#pragma once
// HTTP as an attacker or a plain client speaks it to the page: bytes written
// as they are on a loopback socket (from any 127.x source address), the
// answer read within a time limit; and the same over TLS without checking the
// certificate. Also a process's resident memory, for the bounds.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "posix/unique_fd.h"

namespace testing_pc {

struct RawAnswer {
  int status = 0;    // 0: no answer
  std::string head;  // status line and headers
  std::string body;
  double seconds = 0;  // from the request's first byte to the answer's end
};

// A TCP connection to 127.0.0.1:port from the loopback address from.
posix::UniqueFd ConnectFrom(uint16_t port, const std::string& from = "127.0.0.1");

// Sends request and reads one answer (to its Content-Length or the end of
// the connection), waiting timeoutMs at the most.
RawAnswer RawExchange(int fd, std::string_view request, int timeoutMs = 10000);
RawAnswer RawRequest(uint16_t port, std::string_view request, int timeoutMs = 10000,
                     const std::string& from = "127.0.0.1");
// "GET path HTTP/1.1" with Host 127.0.0.1:port and extra header lines
// (each ending in CRLF).
RawAnswer RawGet(uint16_t port, const std::string& path, const std::string& headers = {});

// The same exchange over TLS, the server's certificate taken as it is.
RawAnswer TlsRequest(uint16_t port, std::string_view request, int timeoutMs = 10000);

// The value of a header in an answer's head ("" when absent).
std::string HeaderValue(const RawAnswer& answer, std::string_view name);

// A process's resident set in KiB (0 when it cannot be read).
long ResidentKiB(pid_t pid);

// Makes a self-signed certificate for localhost and its key (PEM) with
// openssl, good for a day; false when openssl failed.
bool MakeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath);

}  // namespace testing_pc
