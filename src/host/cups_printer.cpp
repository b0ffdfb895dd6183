#include "host/cups_printer.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "host/cups_library.h"

namespace host {

namespace {

// Only called once LoadCupsLibrary() has answered (Connect checks it).
const CupsLibrary& Cups() {
  return *LoadCupsLibrary();
}

constexpr uint8_t kReady = pc::kPrinterNotBusy | pc::kPrinterSelected;
constexpr auto kStateMaxAge = std::chrono::milliseconds(500);
// How long a sent page is followed until the queue has printed it, and how
// often its state is asked meanwhile.
constexpr auto kJobFollowTime = std::chrono::seconds(15);
constexpr auto kJobPollInterval = std::chrono::milliseconds(200);
constexpr const char* kJobTitle = "Registration card";
constexpr const char* kDocumentName = "PLOVCARD.TXT";

struct HttpCloser {
  void operator()(http_t* http) const {
    if (http != nullptr) Cups().httpClose(http);
  }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;

struct IppDelete {
  void operator()(ipp_t* ipp) const {
    if (ipp != nullptr) Cups().ippDelete(ipp);
  }
};
using IppPtr = std::unique_ptr<ipp_t, IppDelete>;

// Called by libcups when an exchange has waited its time-out: give up.
int GiveUp(http_t*, void*) {
  return 0;
}

HttpPtr Connect(const CupsServer& server) {
  if (LoadCupsLibrary() == nullptr) return nullptr;
  std::string host = server.host.empty() ? std::string(Cups().cupsServer()) : server.host;
  int port = server.port > 0 ? server.port : Cups().ippPort();
  HttpPtr http(Cups().httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, Cups().cupsEncryption(),
                                   1, server.connectMs, nullptr));
  if (http) Cups().httpSetTimeout(http.get(), server.ioSeconds, GiveUp, nullptr);
  return http;
}

// The printer URI of the queue on the connected server.
std::string QueueUri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  std::string resource = "/printers/" + name;
  Cups().httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         Cups().ippPort(), resource.c_str());
  return uri;
}

// The status for the request that just failed: a refusal by the server
// (no such queue, not accepting jobs, bad request) is an I/O error; no
// answer at all is a time-out.
uint8_t FailureStatus() {
  ipp_status_t error = Cups().cupsLastError();
  bool refused = (error >= IPP_STATUS_ERROR_BAD_REQUEST && error < IPP_STATUS_ERROR_INTERNAL) ||
                 error == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS;
  return refused ? pc::kPrinterIoError : pc::kPrinterTimeOut;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The user's default queue (LPDEST, PRINTER, then the server's default);
// empty when there is none or the server did not answer.
std::string DefaultQueue(http_t* http) {
  const char* name = Cups().cupsGetDefault2(http);
  return name != nullptr ? std::string(name) : std::string();
}

// The status for the queue's state, asked of the server directly: one
// request on the given connection, nothing looked up anywhere else.
uint8_t QueueState(http_t* http, const std::string& name) {
  std::string uri = QueueUri(name);
  ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state",
                                        "printer-state-reasons"};
  Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                       nullptr, kWanted);
  IppPtr response(Cups().cupsDoRequest(http, request, "/"));
  if (!response || Cups().ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
    return FailureStatus();
  }

  std::string accepting, state, reasons;
  if (ipp_attribute_t* a =
          Cups().ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    accepting = Cups().ippGetBoolean(a, 0) ? "true" : "false";
  }
  if (ipp_attribute_t* a = Cups().ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM)) {
    state = std::to_string(Cups().ippGetInteger(a, 0));
  }
  if (ipp_attribute_t* a =
          Cups().ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < Cups().ippGetCount(a); ++i) {
      if (const char* reason = Cups().ippGetString(a, i, nullptr)) {
        if (!reasons.empty()) reasons += ',';
        reasons += reason;
      }
    }
  }
  return BiosStatusFromCups(accepting.empty() ? nullptr : accepting.c_str(),
                            state.empty() ? nullptr : state.c_str(),
                            reasons.empty() ? nullptr : reasons.c_str());
}

// The job's state (IPP_JSTATE_*); 0 when the server did not tell it, and
// completed when it no longer knows the job (no job history is kept).
int JobState(http_t* http, const std::string& name, int job) {
  std::string uri = QueueUri(name);
  ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  Cups().ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                      "job-state");
  IppPtr response(Cups().cupsDoRequest(http, request, "/"));
  if (!response) return 0;
  ipp_status_t status = Cups().ippGetStatusCode(response.get());
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return IPP_JSTATE_COMPLETED;
  if (status > IPP_STATUS_OK_CONFLICTING) return 0;
  ipp_attribute_t* a = Cups().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  return a != nullptr ? Cups().ippGetInteger(a, 0) : 0;
}

// Follows the job the queue has taken until it is printed: a job that the
// queue stops, cancels or aborts, or that waits on a queue that stopped or
// reports an error, failed. One still on its way when the follow time is
// over (a slow or busy printer) counts as printed.
uint8_t FollowJob(http_t* http, const std::string& name, int job) {
  const auto until = std::chrono::steady_clock::now() + kJobFollowTime;
  for (;;) {
    int state = JobState(http, name, job);
    if (state == 0) return FailureStatus();
    if (state == IPP_JSTATE_COMPLETED) return kReady;
    if (state >= IPP_JSTATE_STOPPED) return pc::kPrinterIoError;
    if (uint8_t queue = QueueState(http, name); queue != kReady) return queue;
    if (std::chrono::steady_clock::now() >= until) return kReady;
    std::this_thread::sleep_for(kJobPollInterval);
  }
}

}  // namespace

uint8_t BiosStatusFromCups(const char* accepting, const char* state, const char* reasons) {
  uint8_t errors = 0;
  if (accepting != nullptr && std::strcmp(accepting, "false") == 0) errors |= pc::kPrinterIoError;
  if (state != nullptr && std::atoi(state) == IPP_PSTATE_STOPPED) errors |= pc::kPrinterIoError;
  std::string_view rest = reasons != nullptr ? reasons : "";
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view reason = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (EndsWith(reason, "-report")) continue;
    if (StartsWith(reason, "media-empty") || StartsWith(reason, "media-needed")) {
      errors |= pc::kPrinterOutOfPaper;
    } else if (EndsWith(reason, "-error")) {
      errors |= pc::kPrinterIoError;
    }
  }
  return errors != 0 ? errors : kReady;
}

CupsPrinterLink::CupsPrinterLink(std::string queue, CupsServer server)
    : queue_(std::move(queue)), server_(std::move(server)) {}

uint8_t CupsPrinterLink::ReadState() {
  HttpPtr http = Connect(server_);
  if (!http) return pc::kPrinterTimeOut;
  std::string name = queue_.empty() ? DefaultQueue(http.get()) : queue_;
  if (name.empty()) return FailureStatus();
  return QueueState(http.get(), name);
}

uint8_t CupsPrinterLink::Init() {
  page_.clear();
  status_ = ReadState();
  haveStatus_ = true;
  readAt_ = std::chrono::steady_clock::now();
  return status_;
}

uint8_t CupsPrinterLink::Status() {
  // Between pages every query is answered afresh; within a page a reading
  // serves for half a second.
  auto now = std::chrono::steady_clock::now();
  if (!haveStatus_ || page_.empty() || now - readAt_ >= kStateMaxAge) {
    status_ = ReadState();
    haveStatus_ = true;
    readAt_ = std::chrono::steady_clock::now();
  }
  return status_;
}

uint8_t CupsPrinterLink::Write(uint8_t ch) {
  if (page_.size() >= kCupsPageLimit) return pc::kPrinterIoError;
  page_.push_back(static_cast<char>(ch));
  if (ch != '\f') return Status();

  uint8_t result = SubmitPage();
  if (result == kReady) {
    page_.clear();
  } else {
    page_.pop_back();
  }
  status_ = result;
  haveStatus_ = true;
  readAt_ = std::chrono::steady_clock::now();
  return result;
}

uint8_t CupsPrinterLink::SubmitPage() {
  HttpPtr http = Connect(server_);
  if (!http) return pc::kPrinterTimeOut;

  std::string name = queue_.empty() ? DefaultQueue(http.get()) : queue_;
  if (name.empty()) return FailureStatus();

  int job = Cups().cupsCreateJob(http.get(), name.c_str(), kJobTitle, 0, nullptr);
  if (job <= 0) return FailureStatus();

  uint8_t result = kReady;
  // Plain text, so that the queue converts it for whatever printer it drives;
  // a raw queue passes the bytes through unchanged.
  if (Cups().cupsStartDocument(http.get(), name.c_str(), job, kDocumentName, CUPS_FORMAT_TEXT, 1) !=
      HTTP_STATUS_CONTINUE) {
    result = FailureStatus();
  } else if (Cups().cupsWriteRequestData(http.get(), page_.data(), page_.size()) !=
             HTTP_STATUS_CONTINUE) {
    Cups().cupsFinishDocument(http.get(), name.c_str());
    result = FailureStatus();
  } else if (Cups().cupsFinishDocument(http.get(), name.c_str()) != IPP_STATUS_OK) {
    result = FailureStatus();
  } else {
    result = FollowJob(http.get(), name, job);
  }
  if (result != kReady) {
    // The job must not print later on its own while the page is retried.
    HttpPtr again = Connect(server_);
    if (again) Cups().cupsCancelJob2(again.get(), name.c_str(), job, 0);
  }
  return result;
}

bool CupsHasDefaultDestination(const CupsServer& server) {
  HttpPtr http = Connect(server);
  if (!http) return false;
  std::string name = DefaultQueue(http.get());
  if (name.empty()) return false;
  // A queue that is there counts, even stopped or refusing jobs for now.
  return QueueState(http.get(), name) != pc::kPrinterTimeOut &&
         Cups().cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND;
}

}  // namespace host
