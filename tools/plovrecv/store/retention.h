#pragma once
// Keeping registrations no longer than needed: everything received more than
// a number of days ago is removed, in batches of a few hundred rows, each
// its own short transaction with a pause after it, so that the calls' own
// writes never wait long behind it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace plovrecv {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

struct RetentionOptions {
  std::string db;
  int days = 0;  // 0: keep everything
  size_t batch = 500;
  std::chrono::milliseconds pause{50};  // between batches
  std::chrono::seconds interval = std::chrono::hours(1);
  WallClock now = [] { return std::chrono::system_clock::now(); };
};

// Removes every registration received before `before` (ISO 8601 UTC) in
// batches of `batch`. Returns how many went, or -1 with error set. `keepGoing`
// is asked before each batch (and may pause); false ends the work early.
long long PurgeBefore(const std::string& db, const std::string& before, size_t batch,
                      const std::function<bool()>& keepGoing, std::string& error);

// The receiver's retention: a pass at Start and one every interval after,
// on a thread and a database connection of its own.
class Retention {
 public:
  explicit Retention(RetentionOptions options) : options_(std::move(options)) {}
  ~Retention() { Stop(); }
  Retention(const Retention&) = delete;
  Retention& operator=(const Retention&) = delete;

  void Start();
  // Ends the pass in progress after its current batch.
  void Stop();

  // One pass now, logged: how many registrations went, or -1.
  long long RunOnce();
  // The receivedAt before which a pass removes registrations.
  std::string Cutoff() const;

 private:
  void Run();
  // Waits for up to `time`; false once Stop was called.
  bool Wait(std::chrono::milliseconds time);

  RetentionOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace plovrecv
