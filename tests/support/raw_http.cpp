/*
 * Speaks HTTP at byte level over loopback TCP, plainly or through OpenSSL, and reads one answer
 * within a time limit. ConnectFrom binds the chosen 127.x source address before connecting, so a
 * server sees requests from different clients. RawExchange and TlsRequest both send the request
 * once and then read until Complete sees the whole answer or reading stops; Parse then splits it
 * into head, body and status. HeaderValue reads headers out of the head, both for Complete and for
 * tests. ResidentKiB and MakeSelfSignedCertificate are side helpers that read /proc and run
 * openssl.
 */
#include "support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "support/child_process.h"

namespace testing_pc {

namespace {

using Clock = std::chrono::steady_clock;

// The answer so far: complete once its head and Content-Length bytes are in.
bool Complete(const std::string& data) {
  // An answer with no Content-Length never counts as complete, so it is read until the connection
  // closes or time runs out. Example: a head of 40 bytes with Content-Length 5 needs 40 + 4 + 5 =
  // 49 bytes.
  size_t end = data.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  RawAnswer probe;
  probe.head = data.substr(0, end);
  std::string length = HeaderValue(probe, "Content-Length");
  return !length.empty() && data.size() >= end + 4 + std::strtoul(length.c_str(), nullptr, 10);
}

void Parse(const std::string& data, RawAnswer& answer) {
  size_t end = data.find("\r\n\r\n");
  answer.head = data.substr(0, end);
  answer.body = end == std::string::npos ? "" : data.substr(end + 4);
  // The status code starts at offset 9, just after "HTTP/1.1 ", so atoi reads "200" from "HTTP/1.1
  // 200 OK".
  if (data.rfind("HTTP/1.", 0) == 0 && data.size() > 12) answer.status = std::atoi(&data[9]);
}

}  // namespace

posix::UniqueFd ConnectFrom(uint16_t port, const std::string& from) {
  posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // The local port stays 0, so the kernel picks one; only the source address is fixed.
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  // TCP_NODELAY sends a small request at once instead of holding it back.
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd.get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    return {};
  }
  return fd;
}

RawAnswer RawExchange(int fd, std::string_view request, int timeoutMs) {
  RawAnswer answer;
  auto start = Clock::now();
  auto deadline = start + std::chrono::milliseconds(timeoutMs);
  // A partial send counts as a failure. MSG_NOSIGNAL makes a closed peer give an error instead of
  // SIGPIPE.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return answer;
  }
  std::string data;
  char buffer[16384];
  while (!Complete(data)) {
    // The time left is worked out again on each pass, so all the reads together stay within
    // timeoutMs.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // 0 is the peer closing the connection and below 0 is an error; either way whatever has come
    // in so far is parsed.
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  // Reached only after a full send; when the send fails, status and seconds stay 0.
  answer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Parse(data, answer);
  return answer;
}

RawAnswer RawRequest(uint16_t port, std::string_view request, int timeoutMs,
                     const std::string& from) {
  posix::UniqueFd fd = ConnectFrom(port, from);
  // Connection failure gives status 0, the same as getting no answer at all.
  if (!fd.valid()) return {};
  return RawExchange(fd.get(), request, timeoutMs);
}

RawAnswer RawGet(uint16_t port, const std::string& path, const std::string& headers) {
  // Connection: close makes the server end the connection after answering, which also ends the
  // read loop for an answer without Content-Length.
  return RawRequest(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\n" + headers + "Connection: close\r\n\r\n");
}

RawAnswer TlsRequest(uint16_t port, std::string_view request, int timeoutMs) {
  RawAnswer answer;
  posix::UniqueFd fd = ConnectFrom(port);
  if (!fd.valid()) return answer;
  // No verification is turned on for this context, so the handshake accepts any server
  // certificate.
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                            SSL_CTX_free);
  std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context.get()), SSL_free);
  // Example: 2500 ms becomes 2 seconds and 500000 microseconds. This limit covers each blocking
  // read on its own, not the exchange as a whole.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL_set_fd(tls.get(), fd.get());
  auto start = Clock::now();
  if (SSL_connect(tls.get()) != 1 ||
      SSL_write(tls.get(), request.data(), static_cast<int>(request.size())) <= 0) {
    return answer;
  }
  std::string data;
  char buffer[16384];
  while (!Complete(data)) {
    // Returns 0 or less when the peer closes or the receive timeout runs out.
    int n = SSL_read(tls.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  answer.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Parse(data, answer);
  return answer;
}

std::string HeaderValue(const RawAnswer& answer, std::string_view name) {
  size_t at = 0;
  // Searching from a CRLF skips the status line; each pass moves at to the start of the next
  // header line.
  while ((at = answer.head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    size_t colon = answer.head.find(':', at);
    if (colon == std::string::npos) break;
    std::string_view field(answer.head.data() + at, colon - at);
    bool same = field.size() == name.size();
    for (size_t i = 0; same && i < name.size(); ++i) {
      same = std::tolower(static_cast<unsigned char>(field[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (!same) continue;
    size_t end = answer.head.find("\r\n", colon);
    // Leading spaces are trimmed; trailing ones are kept.
    std::string value =
        answer.head.substr(colon + 1, end == std::string::npos ? end : end - colon - 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    return value;
  }
  return {};
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // atol skips the spaces after "VmRSS:" and stops at " kB".
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

bool MakeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
  // -nodes leaves the key unencrypted so the server can load it without a passphrase.
  return RunProgram({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                     keyPath, "-out", certPath, "-days", "1", "-subj", "/CN=localhost"})
             .status == 0;
}

}  // namespace testing_pc
