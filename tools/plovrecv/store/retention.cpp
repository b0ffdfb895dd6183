/*
 * Removes old registrations through a RegistrationEraser. PurgeBefore deletes in fixed-size
 * batches until one comes back short, and Retention runs such a pass on its own thread at Start
 * and again every interval. Stop sets stopping_ under the mutex and wakes the condition variable,
 * which cuts short both the pause between batches and the wait between passes.
 */
#include "plovrecv/store/retention.h"

#include <vector>

#include "plovrecv/log.h"
#include "plovrecv/store/store_erase.h"
#include "util/utc_time.h"

namespace plovrecv {

long long PurgeBefore(const std::string& db, const std::string& before, size_t batch,
                      const std::function<bool()>& keepGoing, std::string& error) {
  auto eraser = RegistrationEraser::Open(db, error);
  if (!eraser) return -1;
  Selection selection{Selection::Kind::kReceivedBefore, before};
  long long total = 0;
  std::vector<int64_t> ids;
  do {
    if (!keepGoing()) break;
    if (!eraser->Erase(selection, batch, false, ids, error)) return -1;
    total += static_cast<long long>(ids.size());
  } while (ids.size() == batch);
  return total;
}

std::string Retention::Cutoff() const {
  // days counts whole 24-hour spans back from the injected clock: days 30 puts the cutoff 720
  // hours before now.
  return util::UtcTimestamp(options_.now() - std::chrono::hours(24) * options_.days);
}

long long Retention::RunOnce() {
  std::string cutoff = Cutoff();
  std::string error;
  bool first = true;
  long long count = PurgeBefore(
      options_.db, cutoff, options_.batch,
      [&] {
        // A pause after every batch lets the calls' writes through.
        bool go = first || Wait(options_.pause);
        // The first call returns true without waiting, so each later batch is preceded by one
        // pause.
        first = false;
        return go;
      },
      error);
  if (count < 0) {
    Log("retention: %s", error.c_str());
  } else {
    Log("retention: %s received before %s removed", Registrations(count).c_str(), cutoff.c_str());
  }
  return count;
}

void Retention::Start() {
  thread_ = std::thread([this] { Run(); });
}

void Retention::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool Retention::Wait(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for with a predicate returns true once stopping_ is set, so the negation is true only
  // when the full time passed without Stop.
  return !wake_.wait_for(lock, time, [this] { return stopping_; });
}

void Retention::Run() {
  do {
    RunOnce();
  } while (Wait(options_.interval));
}

}  // namespace plovrecv
