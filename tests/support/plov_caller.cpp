/*
 * Runs plovrecv as a child process and speaks its protocol over TCP for tests. RecvProcess starts
 * the binary on an ephemeral port with stderr sent to a log file, and learns the port by reading
 * it back from that log. Caller is a plain blocking socket; Login and SendBlock build the wire
 * format with the card's own login and block encoders, and the key Login returns is passed to
 * every block. Register chains these into a whole upload, and SampleCardFields with CardFile build
 * the file it sends.
 */
#include "support/plov_caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codec/login_line.h"
#include "support/loopback.h"
#include "support/wait_until.h"

namespace testing_pc {

std::string PlovrecvPath() {
  const char* program = std::getenv("PLOV_RECV_PROGRAM");
  // The variable wins only when set and non-empty; an empty value counts as unset.
  if (program != nullptr && *program != '\0') return program;
  return std::string(PLOV_BIN_DIR) + "/plovrecv";
}

RecvProcess::RecvProcess(std::vector<std::string> extraArgs, const std::string& db) {
  // Without db, the database goes in this object's own temporary directory.
  dbPath_ = db.empty() ? dir_.File("recv.db") : db;
  logPath_ = dir_.File("recv.log");
  std::vector<std::string> args = {PlovrecvPath(), "--listen", "127.0.0.1:0", "--db", dbPath_};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  ChildOptions options;
  options.stderrPath = logPath_;
  child_ = ChildProcess(args, options);
  // Listening comes first, then the database; ready once both are (or
  // never, when the program gives up).
  if (!child_.WaitUntilReady([&] { return Log().find("taking calls") != std::string::npos; },
                             20000)) {
    // port_ stays 0, so started() is false; the destructor still stops the child.
    return;
  }
  std::string log = Log();
  size_t at = log.find("listening on 127.0.0.1:") + std::strlen("listening on 127.0.0.1:");
  port_ = static_cast<uint16_t>(std::atoi(log.c_str() + at));
}

RecvProcess::~RecvProcess() {
  Stop();
}

std::string RecvProcess::Log() const {
  return ReadFileText(logPath_);
}

bool RecvProcess::WaitForLog(std::string_view text, int timeoutMs) const {
  return WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
}

void RecvProcess::Terminate() {
  child_.Terminate();
}

int RecvProcess::Stop() {
  // Does nothing once the child has ended, so the destructor's Stop after a test's own Stop
  // returns -1 instead of signalling again.
  if (!child_.running()) return -1;
  return child_.Stop();
}

std::string RunExport(const std::string& dbPath, int& status,
                      const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args = {PlovrecvPath(), "export", "--db", dbPath};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  ProgramRun run = RunProgram(args);
  status = run.status;
  return run.output;
}

Caller::~Caller() {
  Close();
}

bool Caller::Connect(uint16_t port) {
  Close();
  fd_ = ConnectToLoopback(port);
  if (fd_ < 0) return false;
  int one = 1;
  // TCP_NODELAY sends short writes such as a login line at once instead of holding them back under
  // Nagle's algorithm.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return true;
}

void Caller::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Caller::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string Caller::Read(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  // A time-out, an error and the end of the call all give "", so the caller cannot tell them
  // apart.
  if (poll(&p, 1, timeoutMs) <= 0) return "";
  char buffer[4096];
  ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

std::string Caller::ReadExactly(size_t count, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string text;
  while (text.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    // The time left is worked out again on every pass, so the whole read never waits longer than
    // timeoutMs however many partial reads it takes.
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    // It never asks for more than is still missing, so bytes past count stay in the socket for the
    // next read.
    size_t want = count - text.size() < sizeof buffer ? count - text.size() : sizeof buffer;
    ssize_t n = recv(fd_, buffer, want, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool Caller::WaitForHangUp(int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    // Data that arrives is thrown away; only the end of the stream or an error counts as a
    // hang-up.
    if (recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
  }
}

std::string Caller::Login(std::string_view customerCode, int blockSize, char* key) {
  char loginString[plov::kLoginLineSize];
  plov::FormatLoginString(customerCode, 2, blockSize, plov::kLoginVersion, loginString);
  char line[plov::kLoginLineSize];
  char keyText[plov::kKeyBufferSize];
  int n = plov::BuildLoginLine(loginString, line, keyText);
  // The key is copied out before sending, so key is filled even when the send fails.
  std::memcpy(key, keyText, sizeof keyText);
  if (n < 0 || !Send(std::string_view(line, static_cast<size_t>(n)))) return "";
  // Exactly as many bytes as kLoginOk are read, so the reply can be compared with it directly; a
  // time-out gives fewer.
  return ReadExactly(plov::kLoginOk.size(), 5000);
}

int Caller::SendBlock(std::string_view data, char* key, int sendLength) {
  std::string block = EncodedBlock(data, key);
  // Keeps the first sendLength bytes of the encoded block and adds an LF: sendLength 10 sends 11
  // bytes.
  if (sendLength >= 0) block = block.substr(0, static_cast<size_t>(sendLength)) + "\n";
  if (!Send(block)) return 0;
  std::string answer = ReadExactly(1, 5000);
  // The byte goes through uint8_t so that answers with the high bit set come back positive.
  return answer.empty() ? 0 : static_cast<uint8_t>(answer[0]);
}

std::string EncodedBlock(std::string_view data, char* key) {
  // The buffer has room for twice the data plus 32 bytes for the encoder to grow into; length goes
  // in as the data size and comes back as the encoded size.
  std::vector<uint8_t> buffer(2 * data.size() + 32);
  if (!data.empty()) std::memcpy(buffer.data(), data.data(), data.size());
  int length = static_cast<int>(data.size());
  // Any non-zero result from the encoder yields an empty block.
  if (plov::EncodeBlock(buffer, length, key, plov::kEncodingPacked) != 0) return "";
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length));
}

std::vector<std::string> SampleCardFields(const std::string& firstName, const std::string& lastName,
                                          const std::string& emailUser) {
  auto pad = [](std::string s, size_t width) {
    // Padding only widens: a text longer than width is kept whole.
    s.resize(std::max(s.size(), width), ' ');
    return s;
  };
  return {"SKYRIFT",
          pad(firstName, 21),
          pad(lastName, 21),
          pad("1 Main St", 21),
          pad("", 21),
          pad("Boston", 21),
          "MA",
          pad("02101", 10),
          pad("USA", 21),
          pad("6175550100", 15),
          "36",
          "Female",
          "None",
          emailUser,
          "example.com",
          "121226  ",
          pad("80486", 7),
          pad("8", 4),
          "SVGA    ",
          pad("None", 21),
          "Yes",
          "No ",
          "Yes",
          "No ",
          "540 ",
          "X              ",
          ">3",
          "X                   "};
}

std::string CardFile(const std::vector<std::string>& fields) {
  std::string file;
  for (size_t i = 0; i < fields.size(); ++i) {
    file += fields[i];
    // Fields {"A","B"} give "A\tB\r\n".
    file += i + 1 < fields.size() ? "\t" : "\r\n";
  }
  return file;
}

bool Register(uint16_t port, std::string_view file, int blockSize, std::string_view customerCode) {
  Caller caller;
  char key[plov::kKeyBufferSize];
  if (!caller.Connect(port) || caller.Login(customerCode, blockSize, key) != plov::kLoginOk) {
    return false;
  }
  size_t chunk = static_cast<size_t>(plov::ChunkSize(blockSize, plov::kEncodingPacked));
  size_t at = 0;
  for (;;) {
    std::string_view data = file.substr(at, chunk);
    if (caller.SendBlock(data, key) != plov::kAck) return false;
    at += data.size();
    // Only a short chunk ends the loop, so a file that is an exact multiple of chunk gets one
    // more, empty block (two full chunks send three blocks), and an empty file sends one empty
    // block.
    if (data.size() < chunk) return true;
  }
}

}  // namespace testing_pc
