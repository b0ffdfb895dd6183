// plovrecv under load: many callers over loopback, each sending registrations
// back to back (login, one block, ACK, hang up, call again). Prints the
// registrations stored per second and checks the database afterwards: every
// acknowledged registration stored once, none lost, none doubled.
//
//   bench_plovrecv_load [--callers N] [--seconds S] [--block-size B]
//                       [--receivers R] [--postgres] [--resend] [--cards N]
//
// --postgres runs a throw-away PostgreSQL server (fsync on) that all R
// receivers share;
// --resend sends every card twice (the second call a re-send of the first);
// --cards stops after that many different cards instead of after S seconds.

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/block_codec.h"
#include "codec/login_line.h"
#include "plovrecv/store/registration_reader.h"
#include "support/plov_caller.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

namespace asio = boost::asio;

namespace {

using Clock = std::chrono::steady_clock;

// One Totals is shared by every caller. All their handlers run on main's single io_context thread,
// so the fields need no lock.
struct Totals {
  bool resend = false;
  long cardLimit = 0;  // 0: until the time is up
  // Counts new cards only, since a re-send does not pass through this counter.
  long cardsStarted = 0;
  long acked = 0;
  long failed = 0;
  // One entry per acknowledged call, re-sends included.
  std::vector<double> latencyMs;
  // Because this is a set, a re-sent card adds no second entry. Main compares it with the stored
  // first names to count cards that were acknowledged but lost.
  std::set<std::string> ackedNames;
};

std::string CardFile(const std::string& firstName) {
  // The lambda widens a string but never shortens it, because std::max keeps a longer value whole.
  // For example, "C003N0000012" (12 characters) becomes 21.
  auto pad = [](std::string s, size_t width) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
  };
  std::vector<std::string> fields = {"SKYRIFT",
                                     pad(firstName, 21),
                                     pad("Bench", 21),
                                     pad("1 Loop St", 21),
                                     pad("", 21),
                                     pad("Localhost", 21),
                                     "WA",
                                     pad("98370", 10),
                                     pad("USA", 21),
                                     pad("3605550100", 15),
                                     "30",
                                     "Female",
                                     "Internet",
                                     "bench",
                                     "example.com",
                                     "121226  ",
                                     "80486  ",
                                     "16  ",
                                     "VGA     ",
                                     pad("None", 21),
                                     "Yes",
                                     "Yes",
                                     "No ",
                                     "Yes",
                                     "1024",
                                     "X  X           ",
                                     "2",
                                     "X       X           "};
  std::string file;
  for (size_t i = 0; i < fields.size(); ++i)
    file += fields[i] + (i + 1 < fields.size() ? "\t" : "\r\n");
  return file;
}

// A caller makes one call at a time. The chain runs Call, connect, SendLogin, SendBlock once per
// block, then Done or Fail, and back to Call. Each pending handler holds shared_from_this, so the
// caller lives as long as an operation is outstanding.
class BenchCaller : public std::enable_shared_from_this<BenchCaller> {
 public:
  BenchCaller(asio::io_context& io, asio::ip::tcp::endpoint endpoint, int number, int blockSize,
              Clock::time_point end, Totals& totals)
      : io_(io),
        socket_(io),
        endpoint_(endpoint),
        number_(number),
        blockSize_(blockSize),
        end_(end),
        totals_(totals) {}

  void Call() {
    // A caller stops for good once the end time passes, or when it needs a new card and the limit
    // is reached. No further work is queued after that, so io.run can return.
    if (Clock::now() >= end_) return;
    if (!again_) {
      // The card limit applies only to new cards. With --resend, the re-send of the last card
      // still goes out after the limit is reached.
      if (totals_.cardLimit > 0 && totals_.cardsStarted >= totals_.cardLimit) return;
      ++totals_.cardsStarted;
      char name[32];
      // Builds the caller number and its own serial into a name, e.g. caller 7's 42nd card is
      // "C007N0000042". This name is the first name that main later looks for in the database.
      std::snprintf(name, sizeof name, "C%03dN%07ld", number_, serial_++);
      name_ = name;
    }
    // Prepare runs before every call, so a re-send builds its login line and encoded blocks again.
    Prepare(CardFile(name_));
    // Latency is timed from here, after the blocks are encoded, and runs to the last ACK.
    started_ = Clock::now();
    // A fresh socket replaces the one the previous call closed.
    socket_ = asio::ip::tcp::socket(io_);
    socket_.async_connect(endpoint_, [self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return self->Fail();
      boost::system::error_code ignored;
      self->socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
      self->SendLogin();
    });
  }

 private:
  // Splits the card into chunks of ChunkSize bytes and encodes each one with the key that
  // BuildLoginLine returned. At least one block is always made. A card whose size is an exact
  // multiple of the chunk ends with an empty block: with a 1000-byte chunk and 2000 bytes of card,
  // that gives 1000, 1000 and 0.
  void Prepare(const std::string& file) {
    char loginString[plov::kLoginLineSize];
    char line[plov::kLoginLineSize];
    char key[plov::kKeyBufferSize];
    plov::FormatLoginString("05801", 2, blockSize_, plov::kLoginVersion, loginString);
    int n = plov::BuildLoginLine(loginString, line, key);
    login_.assign(line, static_cast<size_t>(n));
    blocks_.clear();
    size_t chunk = static_cast<size_t>(plov::ChunkSize(blockSize_, plov::kEncodingPacked));
    for (size_t at = 0;; at += chunk) {
      std::string data = file.substr(std::min(at, file.size()), chunk);
      std::vector<uint8_t> buffer(2 * static_cast<size_t>(blockSize_) + 32);
      std::memcpy(buffer.data(), data.data(), data.size());
      int length = static_cast<int>(data.size());
      // length goes in as the data size, and its value afterwards is the size of the encoded block
      // that gets sent.
      plov::EncodeBlock(buffer, length, key, plov::kEncodingPacked);
      blocks_.emplace_back(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(length));
      if (data.size() < chunk) break;
    }
    nextBlock_ = 0;
  }

  // Writes the whole login line, then reads exactly 10 bytes. Anything other than "Login OK #"
  // counts as a failed call.
  void SendLogin() {
    asio::async_write(socket_, asio::buffer(login_),
                      [self = shared_from_this()](boost::system::error_code ec, size_t) {
                        if (ec) return self->Fail();
                        asio::async_read(
                            self->socket_, asio::buffer(self->reply_.data(), 10),
                            [self](boost::system::error_code ec2, size_t) {
                              if (ec2 || std::memcmp(self->reply_.data(), "Login OK #", 10) != 0) {
                                return self->Fail();
                              }
                              self->SendBlock();
                            });
                      });
  }

  // Sends one block per round trip and waits for a single byte. Any byte other than plov::kAck, or
  // any error, fails the call.
  void SendBlock() {
    asio::async_write(socket_, asio::buffer(blocks_[nextBlock_]),
                      [self = shared_from_this()](boost::system::error_code ec, size_t) {
                        if (ec) return self->Fail();
                        asio::async_read(
                            self->socket_, asio::buffer(self->reply_.data(), 1),
                            [self](boost::system::error_code ec2, size_t) {
                              if (ec2 || self->reply_[0] != static_cast<char>(plov::kAck)) {
                                return self->Fail();
                              }
                              if (++self->nextBlock_ < self->blocks_.size())
                                return self->SendBlock();
                              self->Done();
                            });
                      });
  }

  // Reached only after every block of the card has been acknowledged.
  void Done() {
    ++totals_.acked;
    totals_.ackedNames.insert(name_);
    totals_.latencyMs.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - started_).count());
    boost::system::error_code ignored;
    socket_.close(ignored);
    // With --resend this alternates: a new card sets again_, and its re-send clears it. Without
    // --resend it stays false.
    again_ = totals_.resend && !again_;
    Call();
  }

  // again_ is left as it was. A failed new card is therefore replaced by a new card, and a failed
  // re-send is tried again.
  void Fail() {
    ++totals_.failed;
    boost::system::error_code ignored;
    socket_.close(ignored);
    Call();
  }

  asio::io_context& io_;
  asio::ip::tcp::socket socket_;
  asio::ip::tcp::endpoint endpoint_;
  int number_;
  int blockSize_;
  Clock::time_point end_;
  Totals& totals_;
  long serial_ = 0;
  bool again_ = false;  // the next call sends the same card again
  std::string name_;
  std::string login_;
  std::vector<std::string> blocks_;
  size_t nextBlock_ = 0;
  // Sized 16, though at most 10 bytes are read into it.
  std::array<char, 16> reply_{};
  Clock::time_point started_;
};

}  // namespace

int main(int argc, char** argv) {
  int callers = 200;
  int seconds = 10;
  int blockSize = 2048;
  int receivers = 1;
  bool postgres = false;
  Totals totals;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A flag given last with no value reads "0".
    const char* value = i + 1 < argc ? argv[i + 1] : "0";
    if (arg == "--postgres") {
      postgres = true;
      continue;
    }
    if (arg == "--resend") {
      totals.resend = true;
      continue;
    }
    if (arg == "--callers") callers = std::atoi(value);
    if (arg == "--seconds") seconds = std::atoi(value);
    if (arg == "--block-size") blockSize = std::atoi(value);
    if (arg == "--receivers") receivers = std::max(1, std::atoi(value));
    if (arg == "--cards") totals.cardLimit = std::atol(value);
    // Skips the value of any flag other than --postgres and --resend, unknown flags included.
    ++i;
  }

  testing_pc::TempDir dir;
  std::unique_ptr<testing_pc::PostgresServer> server;
  std::string db = dir.File("bench.db");
  if (postgres) {
    server = std::make_unique<testing_pc::PostgresServer>(/*durable=*/true);
    if (!server->started()) {
      std::fprintf(stderr, "PostgreSQL: %s\n", server->error().c_str());
      return 1;
    }
    // With --postgres, the server's URI takes the place of the SQLite file, both for every
    // receiver and for the reader below.
    db = server->Uri();
  }
  std::vector<std::unique_ptr<testing_pc::RecvProcess>> receiverProcesses;
  std::vector<unsigned> ports;
  for (int r = 0; r < receivers; ++r) {
    // The limits are set to callers + 50, so neither the total nor the per-address connection
    // limit turns away a loopback caller.
    receiverProcesses.push_back(std::make_unique<testing_pc::RecvProcess>(
        std::vector<std::string>{"--max-connections", std::to_string(callers + 50),
                                 "--max-per-address", std::to_string(callers + 50)},
        db));
    if (!receiverProcesses.back()->started()) {
      std::fprintf(stderr, "plovrecv did not start:\n%s", receiverProcesses.back()->Log().c_str());
      return 1;
    }
    ports.push_back(receiverProcesses.back()->port());
  }

  asio::io_context io(1);
  auto start = Clock::now();
  auto end = start + std::chrono::seconds(seconds);
  std::vector<std::shared_ptr<BenchCaller>> all;
  // Callers are spread over the receivers in turn. For example, 5 callers and 2 receivers give
  // ports 0, 1, 0, 1, 0.
  for (int c = 0; c < callers; ++c) {
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                                     static_cast<uint16_t>(ports[c % ports.size()]));
    all.push_back(std::make_shared<BenchCaller>(io, endpoint, c, blockSize, end, totals));
    all.back()->Call();
  }
  // Returns once no caller has an operation pending, which means every caller has stopped.
  io.run();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  int status = 0;
  // Every receiver is stopped before the database is read. If several fail, the last nonzero exit
  // status is kept.
  for (auto& receiver : receiverProcesses) {
    int one = receiver->Stop();
    if (one != 0) status = one;
  }

  // What is stored: one row per registration, with its re-send count.
  std::string error;
  auto reader = plovrecv::RegistrationReader::Open(db, error);
  long rows = 0;
  long resends = 0;
  std::set<std::string> stored;
  if (!reader || !reader->Query(
                     "SELECT \"firstName\", \"resendCount\" FROM registrations", {},
                     [&](const plovrecv::QueryRow& row) {
                       ++rows;
                       std::string name(row.values[0].value_or(""));
                       // Strips the padding added by CardFile. A name made only of spaces becomes
                       // empty, because npos + 1 wraps to 0.
                       name.erase(name.find_last_not_of(' ') + 1);
                       stored.insert(name);
                       resends += std::atol(std::string(row.values[1].value_or("0")).c_str());
                       return true;
                     },
                     error)) {
    std::fprintf(stderr, "reading the database: %s\n", error.c_str());
    return 1;
  }
  // Duplicates are found as rows minus distinct names. For example, 1000 rows holding 998 names
  // means 2 rows were stored more than once.
  long distinct = static_cast<long>(stored.size());
  long lost = 0;
  for (const auto& name : totals.ackedNames) lost += stored.count(name) == 0 ? 1 : 0;

  std::sort(totals.latencyMs.begin(), totals.latencyMs.end());
  // Takes the value at index floor(p * (n - 1)) of the sorted latencies. With 101 samples, p99 is
  // the entry at index 99.
  auto percentile = [&](double p) {
    if (totals.latencyMs.empty()) return 0.0;
    return totals
        .latencyMs[static_cast<size_t>(p * static_cast<double>(totals.latencyMs.size() - 1))];
  };
  std::printf("engine                        %s\n", postgres ? "PostgreSQL" : "SQLite");
  std::printf("receivers                     %d\n", receivers);
  std::printf("callers                       %d\n", callers);
  std::printf("block size                    %d\n", blockSize);
  std::printf("run time                      %.2f s\n", elapsed);
  std::printf("calls acknowledged            %ld\n", totals.acked);
  std::printf("registrations stored (rows)   %ld\n", rows);
  std::printf("re-sends counted on rows      %ld\n", resends);
  std::printf("stored per second             %.0f\n", static_cast<double>(rows) / elapsed);
  std::printf("acknowledged calls per second %.0f\n", static_cast<double>(totals.acked) / elapsed);
  std::printf("calls failed                  %ld\n", totals.failed);
  std::printf("acknowledged but not stored   %ld\n", lost);
  std::printf("stored more than once         %ld\n", rows - distinct);
  std::printf("call latency p50 / p99        %.2f / %.2f ms\n", percentile(0.5), percentile(0.99));
  std::printf("plovrecv exit status          %d\n", status);
  // The reader is closed before the PostgreSQL server is torn down.
  reader.reset();
  server.reset();
  // Fails only on lost or doubled registrations. Failed calls do not affect the exit status.
  return lost == 0 && rows == distinct ? 0 : 1;
}
