#pragma once
// One statement on a non-blocking libpq connection, its answer awaited no
// longer than a deadline: a server that stops answering (stalled, cut off)
// costs the writer that deadline, never more.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "plovrecv/store/pg_handle.h"

namespace plovrecv {

enum class PgAnswer {
  kOk,        // every statement succeeded
  kFailed,    // the server refused a statement; the connection is fine
  kLost,      // the connection died
  kNoAnswer,  // the deadline passed first; the connection is of no further use
};

struct PgOutcome {
  PgAnswer answer = PgAnswer::kLost;
  PgResult last;      // the last result (rows of a query)
  std::string error;  // why, on one line, unless kOk
};

// Marks how long the writer has waited for the server: the steady clock's
// count when the wait began, 0 while it waits for nothing.
using PgWaitMark = std::atomic<int64_t>;

// Waits for every result of what was just sent on conn (PQsendQuery and its
// kin); conn must be non-blocking.
PgOutcome AwaitAnswer(PGconn* conn, std::chrono::steady_clock::time_point deadline,
                      PgWaitMark& waiting);

// Sends sql (one or more statements, no parameters) and waits as above.
PgOutcome RunStatement(PGconn* conn, const std::string& sql,
                       std::chrono::steady_clock::time_point deadline, PgWaitMark& waiting);

// Whether conn, idle, has been closed by the server: reads what it sent (a
// notice that it is shutting down, or the end of the stream) without waiting.
bool PgClosedWhileIdle(PGconn* conn);

}  // namespace plovrecv
