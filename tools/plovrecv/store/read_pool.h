#pragma once
// A few read-only connections to the registrations database, shared by the
// page's worker threads.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plovrecv/store/registration_reader.h"

namespace plovrecv {

class ReadPool {
 public:
  explicit ReadPool(std::string target) : target_(std::move(target)) {}

  class Lease {
   public:
    Lease(ReadPool& pool, std::unique_ptr<RegistrationReader> reader)
        : pool_(pool), reader_(std::move(reader)) {}
    ~Lease() { pool_.Return(std::move(reader_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    RegistrationReader* operator->() { return reader_.get(); }
    RegistrationReader& operator*() { return *reader_; }

   private:
    ReadPool& pool_;
    std::unique_ptr<RegistrationReader> reader_;
  };

  // A connection for one request: an idle one, or a new one. nullptr and
  // error when none can be opened.
  std::unique_ptr<Lease> Acquire(std::string& error);

 private:
  void Return(std::unique_ptr<RegistrationReader> reader);

  std::string target_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<RegistrationReader>> idle_;
};

}  // namespace plovrecv
