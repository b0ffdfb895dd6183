#pragma once
// A printer that is a CUPS queue. The bytes of a page are kept until its
// form feed and then sent as one plain-text job, which the queue converts
// for its printer (a raw queue passes the bytes on unchanged). The job is
// followed until it is printed: one the queue stops or aborts is an I/O
// error, not a success. The status comes from the queue's
// state (printer-state, printer-state-reasons, printer-is-accepting-jobs):
// a queue that is ready is "selected"; one that is stopped, not accepting
// jobs, missing or reporting an error is an I/O error; one out of paper is
// out of paper; a server that does not answer in time is a time-out.
//
// Every exchange with the server is bounded by the connect and I/O time-outs
// below, so a server that is down or stuck never holds the program.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/printer_bios.h"

namespace host {

struct CupsServer {
  std::string host;  // empty: the user's CUPS server (CUPS_SERVER, client.conf)
  int port = 0;      // 0: the user's IPP port
  int connectMs = 3000;
  double ioSeconds = 5.0;
};

// The biggest page kept for one job; more is an I/O error.
inline constexpr size_t kCupsPageLimit = 1 << 20;

class CupsPrinterLink : public pc::PrinterLink {
 public:
  // An empty queue name is the server's default destination.
  explicit CupsPrinterLink(std::string queue, CupsServer server = {});

  // Starts a new page (a page begun and not finished is dropped) and reads
  // the queue's state afresh.
  uint8_t Init() override;
  // The queue's state, read afresh between pages and at most every half
  // second within a page.
  uint8_t Status() override;
  // Keeps the byte; a form feed sends the page as one job and answers with
  // its outcome. A page that failed stays kept without its form feed, so
  // sending the form feed again retries the same job.
  uint8_t Write(uint8_t ch) override;

  size_t pendingBytes() const { return page_.size(); }

 private:
  uint8_t ReadState();
  uint8_t SubmitPage();

  std::string queue_;
  CupsServer server_;
  std::vector<char> page_;
  uint8_t status_ = pc::kPrinterTimeOut;
  bool haveStatus_ = false;
  std::chrono::steady_clock::time_point readAt_{};
};

// True when the server answers in time and names a default destination
// (LPDEST or PRINTER, else the server's default) that it knows.
bool CupsHasDefaultDestination(const CupsServer& server = {});

// The int 17h status byte for a queue's state: accepting is the
// printer-is-accepting-jobs value ("true"/"false"), state printer-state
// ("3".."5"), reasons printer-state-reasons joined by commas (any may be
// nullptr when the server left it out).
uint8_t BiosStatusFromCups(const char* accepting, const char* state, const char* reasons);

}  // namespace host
