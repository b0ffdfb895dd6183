#pragma once
// Headless Chromium kept open on a page, in real time, asked through its
// debugging port what the page's DOM holds: for pages that change by
// themselves (a virtual-time run ends only when the network is quiet, and a
// live page never is).

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace testing_pc {

class BrowserSession {
 public:
  // Opens url; ready() tells whether the browser answers.
  explicit BrowserSession(const std::string& url);
  ~BrowserSession();
  BrowserSession(const BrowserSession&) = delete;
  BrowserSession& operator=(const BrowserSession&) = delete;

  bool ready() const { return ready_; }
  // The value of a JavaScript expression evaluated in the page, as JSON
  // text ("\"on\"", "12", "true", "null"); "" when the browser does not answer.
  std::string Evaluate(const std::string& expression);

 private:
  struct Channel;
  TempDir dir_;
  ChildProcess browser_;
  std::unique_ptr<Channel> channel_;
  bool ready_ = false;
  int nextId_ = 1;
};

}  // namespace testing_pc
