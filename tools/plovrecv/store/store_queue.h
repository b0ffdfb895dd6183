#pragma once
// The queue between the calls and a store's one writer thread, the same for
// every engine: calls submit from any thread; the writer takes what has
// gathered as one batch, so that registrations arriving together are
// committed together.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "plovrecv/store/registration_store.h"

namespace plovrecv {

class StoreQueue {
 public:
  static constexpr size_t kMaxBatch = 256;

  struct Item {
    StoredRegistration registration;
    RegistrationStore::Done done;
  };
  using Batch = std::deque<Item>;
  using Clock = std::chrono::steady_clock;

  // Queues the registration; once Stop has been called it is not stored
  // and `done` is told so at once.
  void Submit(StoredRegistration registration, RegistrationStore::Done done);

  // The writer: waits until something is queued, Stop is called or `until`
  // passes, then moves up to kMaxBatch items into batch (which may stay
  // empty when `until` passed). False once stopped with nothing left: the
  // writer ends.
  bool Take(Batch& batch, Clock::time_point until = Clock::time_point::max());

  // No more submissions; the writer takes what is queued, then ends.
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  Batch queue_;
  bool stopping_ = false;
};

// The items of batch whose callers still wait for their answer; the others
// are logged and told that they were not stored (the call got no ACK, so
// the card still counts its registration as unsent).
StoreQueue::Batch LiveItems(StoreQueue::Batch& batch, StoreQueue::Clock::time_point now);

}  // namespace plovrecv
