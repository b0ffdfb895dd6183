/*
 * Submit appends under mutex_ and wakes the writer. Take waits, then drains up to kMaxBatch items.
 * Stop sets stopping_, and Take returns false only once the queue is also empty. LiveItems then
 * splits a taken batch by each item's deadline.
 */
#include "plovrecv/store/store_queue.h"

#include "plovrecv/log.h"

namespace plovrecv {

void StoreQueue::Submit(StoredRegistration registration, RegistrationStore::Done done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      queue_.push_back({std::move(registration), std::move(done)});
      wake_.notify_one();
      return;
    }
  }
  // done runs after the lock is released, so the callback never runs with mutex_ held.
  done(StoreOutcome{});
}

bool StoreQueue::Take(Batch& batch, Clock::time_point until) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto ready = [this] { return stopping_ || !queue_.empty(); };
  // No deadline is a plain wait: a wait until the clock's end may overflow.
  if (until == Clock::time_point::max()) {
    wake_.wait(lock, ready);
  } else {
    wake_.wait_until(lock, until, ready);
  }
  // Items queued before Stop are still handed out: Take returns false only when stopped and
  // drained.
  if (queue_.empty() && stopping_) return false;
  while (!queue_.empty() && batch.size() < kMaxBatch) {
    batch.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
  return true;
}

void StoreQueue::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
}

StoreQueue::Batch LiveItems(StoreQueue::Batch& batch, StoreQueue::Clock::time_point now) {
  StoreQueue::Batch live;
  for (auto& item : batch) {
    if (item.registration.deadline <= now) {
      Log("database: registration from %s given up: its caller stopped waiting",
          item.registration.customerCode.c_str());
      item.done(StoreOutcome{});
    } else {
      live.push_back(std::move(item));
    }
  }
  return live;
}

}  // namespace plovrecv
