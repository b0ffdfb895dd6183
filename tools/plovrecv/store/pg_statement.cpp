/*
 * Waits for PostgreSQL answers without blocking past a deadline, polling the connection's socket
 * around libpq's non-blocking calls. RunStatement sends SQL and hands over to AwaitAnswer, which
 * drains every result of the command, keeps the last result and the first error, and sorts the
 * outcome into ok, failed, lost or no answer. While AwaitAnswer waits, the PgWaitMark holds a
 * nonzero steady-clock reading, and 0 once it returns. PgClosedWhileIdle checks, without waiting,
 * whether an idle connection has been dropped.
 */
#include "plovrecv/store/pg_statement.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace plovrecv {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until conn has a whole result to give (or none left), its output
// all sent. kOk, kLost or kNoAnswer.
PgAnswer WaitReady(PGconn* conn, Clock::time_point deadline) {
  for (;;) {
    // PQflush returns 1 while output is still queued, and the poll below then also waits for
    // POLLOUT.
    int pending = PQflush(conn);
    if (pending < 0) return PgAnswer::kLost;
    if (pending == 0 && !PQisBusy(conn)) return PgAnswer::kOk;
    auto now = Clock::now();
    if (now >= deadline) return PgAnswer::kNoAnswer;
    pollfd fd{PQsocket(conn), static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0};
    if (fd.fd < 0) return PgAnswer::kLost;
    // Each poll is capped at 60 s; with no deadline the loop just waits again.
    long long ms =
        deadline == Clock::time_point::max()
            ? 60000
            : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(ms, 60000)));
    if (ready < 0 && errno != EINTR) return PgAnswer::kLost;
    // POLLERR and POLLHUP also go through PQconsumeInput, which then reports the failure, so the
    // connection counts as lost.
    if (ready > 0 && (fd.revents & (POLLIN | POLLERR | POLLHUP)) != 0 &&
        PQconsumeInput(conn) == 0) {
      return PgAnswer::kLost;
    }
  }
}

}  // namespace

PgOutcome AwaitAnswer(PGconn* conn, Clock::time_point deadline, PgWaitMark& waiting) {
  PgOutcome outcome;
  // max with 1 keeps the mark nonzero even for a clock reading of 0, since 0 means not waiting.
  waiting = std::max<int64_t>(1, Clock::now().time_since_epoch().count());
  bool failed = false;
  for (;;) {
    PgAnswer ready = WaitReady(conn, deadline);
    if (ready != PgAnswer::kOk) {
      outcome.answer = ready;
      outcome.error = ready == PgAnswer::kNoAnswer ? "no answer from the database server in time"
                                                   : PgError(conn);
      waiting = 0;
      return outcome;
    }
    PgResult result(PQgetResult(conn));
    // A null result means all the command's results have been read and the connection is free for
    // the next statement.
    if (!result) break;
    ExecStatusType status = PQresultStatus(result.get());
    // Only the first error is kept, but later results are still drained so the connection is left
    // ready.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failed) {
      failed = true;
      outcome.error = OneLine(PQresultErrorMessage(result.get()));
      if (outcome.error.empty()) outcome.error = PgError(conn);
    }
    outcome.last = std::move(result);
  }
  waiting = 0;
  // A connection found lost outranks a failed statement, even when results were received.
  if (PQstatus(conn) != CONNECTION_OK) {
    outcome.answer = PgAnswer::kLost;
    if (outcome.error.empty()) outcome.error = PgError(conn);
  } else {
    outcome.answer = failed ? PgAnswer::kFailed : PgAnswer::kOk;
  }
  return outcome;
}

PgOutcome RunStatement(PGconn* conn, const std::string& sql, Clock::time_point deadline,
                       PgWaitMark& waiting) {
  if (PQsendQuery(conn, sql.c_str()) != 1) {
    PgOutcome outcome;
    // A send that fails on a live connection is the statement's failure; on a dead connection it
    // is kLost.
    outcome.answer = PQstatus(conn) == CONNECTION_OK ? PgAnswer::kFailed : PgAnswer::kLost;
    outcome.error = PgError(conn);
    return outcome;
  }
  return AwaitAnswer(conn, deadline, waiting);
}

bool PgClosedWhileIdle(PGconn* conn) {
  if (PQstatus(conn) != CONNECTION_OK) return true;
  pollfd fd{PQsocket(conn), POLLIN, 0};
  if (fd.fd < 0) return true;
  // A zero timeout means this check never waits; with nothing to read, the connection is taken as
  // still open.
  if (poll(&fd, 1, 0) <= 0) return false;
  // Something arrived unasked: a notice, the server's farewell, or the end.
  if (PQconsumeInput(conn) == 0) return true;
  while (PGresult* result = PQgetResult(conn)) PQclear(result);
  return PQstatus(conn) != CONNECTION_OK;
}

}  // namespace plovrecv
