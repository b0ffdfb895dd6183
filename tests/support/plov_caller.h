#pragma once
// A caller for the receiving system, built from the card's own encoder, and a
// running plovrecv on a loopback port with a database of its own.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/block_codec.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace testing_pc {

// The build's plovrecv, or the one PLOV_RECV_PROGRAM names (an installed
// copy, which the package test runs these callers against).
std::string PlovrecvPath();

// Runs the real plovrecv binary (PLOV_RECV_PROGRAM when set) on 127.0.0.1 with an ephemeral port
// and a database in a fresh temporary directory (or the one db names); stops it with SIGTERM.
class RecvProcess {
 public:
  explicit RecvProcess(std::vector<std::string> extraArgs = {}, const std::string& db = {});
  ~RecvProcess();
  RecvProcess(const RecvProcess&) = delete;
  RecvProcess& operator=(const RecvProcess&) = delete;

  bool started() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  const std::string& dbPath() const { return dbPath_; }
  std::string Log() const;
  // Waits until the log holds text; false after timeoutMs.
  bool WaitForLog(std::string_view text, int timeoutMs) const;
  // SIGTERM without waiting.
  void Terminate();
  // SIGTERM, then waits: the exit status, or -1 when it died otherwise.
  int Stop();
  pid_t pid() const { return child_.pid(); }

 private:
  TempDir dir_;
  std::string dbPath_;
  std::string logPath_;
  ChildProcess child_;
  uint16_t port_ = 0;
};

// Runs `plovrecv export --db path` with extraArgs and returns its stdout;
// status gets its exit status.
std::string RunExport(const std::string& dbPath, int& status,
                      const std::vector<std::string>& extraArgs = {});

// One blocking TCP call with time-outs.
class Caller {
 public:
  Caller() = default;
  ~Caller();
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  bool Connect(uint16_t port);
  void Close();
  bool Send(std::string_view bytes);
  // Reads what arrives within timeoutMs (at least one byte, or "" on
  // time-out or end of the call).
  std::string Read(int timeoutMs);
  // Reads until exactly `count` bytes are in or the time runs out.
  std::string ReadExactly(size_t count, int timeoutMs);
  // True when the receiver ends the call within timeoutMs.
  bool WaitForHangUp(int timeoutMs);

  // Sends the login line for customerCode and block size and returns the
  // reply; the key comes back in key.
  std::string Login(std::string_view customerCode, int blockSize, char* key);
  // Encodes data as one block, sends it (cut to sendLength bytes before the LF
  // when given) and returns the one-byte answer (0 on time-out).
  int SendBlock(std::string_view data, char* key, int sendLength = -1);

 private:
  int fd_ = -1;
};

// The encoded block for data, LF included.
std::string EncodedBlock(std::string_view data, char* key);

// A card data file from its 28 field texts: a tab between fields, CR LF at the end.
std::string CardFile(const std::vector<std::string>& fields);

// The 28 fields of a filled card from Boston, padded as the card writes them,
// with the given names and e-mail user (at example.com).
std::vector<std::string> SampleCardFields(const std::string& firstName, const std::string& lastName,
                                          const std::string& emailUser);

// A whole call: login, the file in blocks of the block size's chunk, the
// empty end block when the file fills its last chunk. True when every block
// was acknowledged.
bool Register(uint16_t port, std::string_view file, int blockSize = 2048,
              std::string_view customerCode = "05801");

}  // namespace testing_pc
