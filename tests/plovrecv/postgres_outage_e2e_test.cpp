// plovrecv on PostgreSQL when the server misbehaves: a writer's backend that
// stops answering mid-transaction, server restarts with a call in flight and
// with none, two receivers taking the same cards in opposite orders, and the
// forms of --db. One throw-away server serves the whole suite.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plovrecv/store/pg_handle.h"
#include "plovrecv/store/registration_store.h"
#include "support/held_relay.h"
#include "support/loopback.h"
#include "support/plov_caller.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "util/utc_time.h"

namespace postgres_outage {

using testing_pc::PostgresServer;
using testing_pc::RecvProcess;
using testing_pc::Register;
using testing_pc::WaitUntil;

std::string Card(const std::string& name) {
  std::vector<std::string> fields(28, "");
  fields[0] = "SKYRIFT";
  fields[1] = name;
  return testing_pc::CardFile(fields);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PostgresOutageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pg_ = new PostgresServer(); }
  static void TearDownTestSuite() {
    delete pg_;
    pg_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(pg_->started() || pg_->Start()) << pg_->error(); }

  // A session of the test's own, to hold locks the receiver has to wait for.
  plovrecv::PgConn Session() {
    std::string error;
    auto conn = plovrecv::ConnectPostgres(pg_->Uri(), error);
    EXPECT_TRUE(conn) << error;
    return conn;
  }

  static bool Exec(PGconn* conn, const std::string& sql) {
    std::string error;
    bool ok = plovrecv::PgExec(conn, sql, error);
    EXPECT_TRUE(ok) << sql << ": " << error;
    return ok;
  }

  // Waits until a backend other than `besides` waits for a lock on the
  // registrations; its pid, or 0.
  static int WaitForLockWaiter(int besides) {
    int pid = 0;
    WaitUntil(
        [&] {
          pid = std::atoi(pg_->Sql("SELECT pid FROM pg_stat_activity WHERE wait_event_type = "
                                   "'Lock' AND pid <> " +
                                   std::to_string(besides))
                              .c_str());
          return pid != 0;
        },
        10000, 20);
    return pid;
  }

  static std::string Stored(const std::string& code) {
    return pg_->Sql("SELECT count(*) FROM registrations WHERE \"customerCode\" = '" + code + "'");
  }

  static std::vector<std::string> Args(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--db", pg_->Uri(), "--max-per-address", "64"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  static PostgresServer* pg_;
};

PostgresServer* PostgresOutageTest::pg_ = nullptr;

// The writer's backend is stopped while idle in its transaction, the
// calls' rows inserted and its answer on the way (held in the network): the
// calls get NAK, new calls are refused while the server stays silent, and
// when the backend and the network go on, none of those rows is committed.
TEST_F(PostgresOutageTest, NothingIsStoredAfterItsNakWhenTheBackendStalls) {
  testing_pc::HeldRelay relay(pg_->socketDir() + "/.s.PGSQL.5432");
  ASSERT_TRUE(relay.started());
  std::string viaRelay = "postgresql://plov@127.0.0.1:" + std::to_string(relay.port()) + "/plov";
  RecvProcess recv({"--db", viaRelay, "--max-per-address", "64", "--store-timeout", "4"});
  ASSERT_TRUE(recv.started()) << recv.Log();
  ASSERT_TRUE(Register(recv.port(), Card("Before"), 2048, "STALL0"));

  plovrecv::PgConn lock = Session();
  ASSERT_TRUE(lock);
  int ours = PQbackendPID(lock.get());
  ASSERT_TRUE(Exec(lock.get(), "BEGIN"));
  ASSERT_TRUE(Exec(lock.get(), "LOCK TABLE registrations IN SHARE MODE"));
  constexpr int kCalls = 3;
  std::vector<std::future<bool>> calls;
  for (int i = 1; i <= kCalls; ++i) {
    calls.push_back(std::async(std::launch::async, [&, i] {
      std::string code = "STALL" + std::to_string(i);
      return Register(recv.port(), Card(code), 2048, code);
    }));
  }
  int writer = WaitForLockWaiter(ours);
  ASSERT_NE(writer, 0);
  // Its insert done once our lock goes, the backend waits idle in its
  // transaction for a COMMIT that cannot come: its answer is held.
  relay.Hold(true);
  ASSERT_TRUE(Exec(lock.get(), "COMMIT"));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return pg_->Sql("SELECT state FROM pg_stat_activity WHERE pid = " +
                        std::to_string(writer)) == "idle in transaction\n";
      },
      10000));
  ASSERT_EQ(kill(writer, SIGSTOP), 0);

  // While the server does not answer, a new caller is hung up on at once
  // instead of being taken and left to wait for its NAK.
  auto allAnswered = [&] {
    for (auto& call : calls) {
      if (call.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) return false;
    }
    return true;
  };
  bool refused = false;
  while (!refused && !allAnswered()) {
    testing_pc::Caller caller;
    ASSERT_TRUE(caller.Connect(recv.port()));
    refused = caller.WaitForHangUp(300);
  }
  EXPECT_TRUE(refused) << recv.Log();
  for (auto& call : calls) EXPECT_FALSE(call.get()) << "a stalled store was acknowledged";

  // Everything goes on: the backend, then the network.
  ASSERT_EQ(kill(writer, SIGCONT), 0);
  relay.Hold(false);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return pg_->Sql("SELECT state FROM pg_stat_activity WHERE state <> 'idle' AND pid = " +
                        std::to_string(writer)) == "";
      },
      10000));
  for (int i = 1; i <= kCalls; ++i) {
    EXPECT_EQ(Stored("STALL" + std::to_string(i)), "0\n")
        << "STALL" << i << " stored after its NAK";
  }
  // The receiver carries on with a fresh connection.
  ASSERT_TRUE(recv.WaitForLog("database connection back", 15000)) << recv.Log();
  EXPECT_TRUE(Register(recv.port(), Card("After"), 2048, "STALL9")) << recv.Log();
  EXPECT_EQ(Stored("STALL9"), "1\n");
  EXPECT_EQ(recv.Stop(), 0) << recv.Log();
}

// A restart costs no caller: one whose store is in flight when the server
// goes down is stored once it is back, within the call's own time; one after
// a restart with no call in flight is stored at its first try, the outage
// having been seen (and logged) while idle.
TEST_F(PostgresOutageTest, ARestartCostsNoCaller) {
  RecvProcess recv(Args());
  ASSERT_TRUE(recv.started()) << recv.Log();
  ASSERT_TRUE(Register(recv.port(), Card("First"), 2048, "RS0"));
  int round = 0;
  for (const std::string mode : {"fast", "immediate"}) {
    SCOPED_TRACE(mode);
    // In flight: the store waits for a lock of ours when the server goes.
    {
      plovrecv::PgConn lock = Session();
      ASSERT_TRUE(lock);
      ASSERT_TRUE(Exec(lock.get(), "BEGIN"));
      ASSERT_TRUE(Exec(lock.get(), "LOCK TABLE registrations IN SHARE MODE"));
      std::string code = "RS-" + mode + "-busy";
      auto call = std::async(std::launch::async,
                             [&] { return Register(recv.port(), Card(code), 2048, code); });
      ASSERT_NE(WaitForLockWaiter(PQbackendPID(lock.get())), 0);
      ASSERT_TRUE(pg_->Restart(mode));
      EXPECT_TRUE(call.get()) << recv.Log();
      EXPECT_EQ(Stored(code), "1\n");
    }
    ++round;
    ASSERT_TRUE(WaitUntil(
        [&] { return Count(recv.Log(), "database connection back") >= 2u * round - 1; }, 30000))
        << recv.Log();
    // Idle: the receiver notices the restart by itself and is back before
    // the next caller comes.
    ASSERT_TRUE(pg_->Restart(mode));
    ASSERT_TRUE(WaitUntil(
        [&] { return Count(recv.Log(), "database connection lost") >= 2u * round; }, 30000))
        << recv.Log();
    ASSERT_TRUE(WaitUntil(
        [&] { return Count(recv.Log(), "database connection back") >= 2u * round; }, 30000))
        << recv.Log();
    std::string code = "RS-" + mode + "-idle";
    EXPECT_TRUE(Register(recv.port(), Card(code), 2048, code)) << recv.Log();
    EXPECT_EQ(Stored(code), "1\n");
  }
  EXPECT_EQ(recv.Stop(), 0) << recv.Log();
}

// The connection dies after the server has committed but before its answer
// arrives: the registration is found on a fresh connection and acknowledged
// as what it is, a new row, not stored again nor counted as a re-send.
TEST_F(PostgresOutageTest, ACommitWhoseAnswerIsLostIsFoundNotRepeated) {
  testing_pc::HeldRelay relay(pg_->socketDir() + "/.s.PGSQL.5432");
  ASSERT_TRUE(relay.started());
  RecvProcess recv(
      {"--db", "postgresql://plov@127.0.0.1:" + std::to_string(relay.port()) + "/plov"});
  ASSERT_TRUE(recv.started()) << recv.Log();
  ASSERT_TRUE(Register(recv.port(), Card("Warm"), 2048, "LOST0"));

  relay.HoldAnswersAfter("COMMIT");
  auto call = std::async(std::launch::async,
                         [&] { return Register(recv.port(), Card("Lost"), 2048, "LOST1"); });
  ASSERT_TRUE(WaitUntil([] { return Stored("LOST1") == "1\n"; }, 10000));
  relay.HoldAnswersAfter("");
  relay.Cut();
  EXPECT_TRUE(call.get()) << recv.Log();
  EXPECT_EQ(pg_->Sql("SELECT count(*), max(\"resendCount\") FROM registrations WHERE "
                     "\"customerCode\" = 'LOST1'"),
            "1|0\n");
  std::string log = recv.Log();
  EXPECT_NE(log.find("database connection lost"), std::string::npos) << log;
  EXPECT_NE(log.find("stored registration "), std::string::npos) << log;
  EXPECT_EQ(log.find("re-sent registration"), std::string::npos) << log;
  EXPECT_EQ(recv.Stop(), 0) << recv.Log();
}

// Two receivers given the same cards in opposite orders, each as one batch,
// store every card once and never deadlock.
TEST_F(PostgresOutageTest, OverlappingBatchesNeverDeadlock) {
  std::string error;
  auto first = plovrecv::OpenStore(pg_->Uri(), {}, error);
  ASSERT_TRUE(first) << error;
  auto second = plovrecv::OpenStore(pg_->Uri(), {}, error);
  ASSERT_TRUE(second) << error;
  auto deadlocks = [] {
    return std::atoi(
        pg_->Sql("SELECT deadlocks FROM pg_stat_database WHERE datname = 'plov'").c_str());
  };
  int before = deadlocks();

  constexpr int kCards = 20;
  std::vector<std::promise<bool>> answers(2 * kCards + 2);
  auto submit = [&](plovrecv::RegistrationStore& store, int card, size_t slot) {
    plovrecv::StoredRegistration r;
    r.receivedAt = util::UtcTimestamp();
    r.customerCode = "DL" + std::to_string(card);
    r.protocolType = 2;
    r.blockSize = 2048;
    r.version = "1.0";
    r.file = Card(r.customerCode);
    r.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    store.Submit(r, [&answers, slot](const plovrecv::StoreOutcome& outcome) {
      answers[slot].set_value(outcome.stored);
    });
  };
  // Each writer is held on a lock of ours with one card, so that the others
  // gather behind it and are taken as one batch once the lock goes.
  plovrecv::PgConn lock = Session();
  ASSERT_TRUE(lock);
  ASSERT_TRUE(Exec(lock.get(), "BEGIN"));
  ASSERT_TRUE(Exec(lock.get(), "LOCK TABLE registrations IN SHARE MODE"));
  submit(*first, -1, 2 * kCards);
  submit(*second, -2, 2 * kCards + 1);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return pg_->Sql("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'") ==
               "2\n";
      },
      10000));
  for (int i = 0; i < kCards; ++i) submit(*first, i, static_cast<size_t>(i));
  for (int i = kCards - 1; i >= 0; --i) submit(*second, i, static_cast<size_t>(kCards + i));
  ASSERT_TRUE(Exec(lock.get(), "COMMIT"));
  for (auto& answer : answers) EXPECT_TRUE(answer.get_future().get());
  first->Stop();
  second->Stop();
  EXPECT_EQ(pg_->Sql("SELECT count(*), sum(\"resendCount\") FROM registrations WHERE "
                     "\"customerCode\" LIKE 'DL%'"),
            std::to_string(kCards + 2) + "|" + std::to_string(kCards) + "\n");
  EXPECT_EQ(deadlocks(), before);
}

// --db as libpq keyword/value text is PostgreSQL; with a password it is
// refused, the password shown nowhere and no file made of it.
TEST_F(PostgresOutageTest, KeywordValueTargetsAreTakenAsPostgresAndPasswordsRefused) {
  testing_pc::TempDir cwd;
  std::string kv = "host=" + pg_->socketDir() + " dbname=plov user=plov";
  {
    RecvProcess recv({"--db", kv});
    ASSERT_TRUE(recv.started()) << recv.Log();
    EXPECT_TRUE(Register(recv.port(), Card("Keyword"), 2048, "KV1")) << recv.Log();
    EXPECT_EQ(recv.Stop(), 0) << recv.Log();
  }
  EXPECT_EQ(Stored("KV1"), "1\n");

  for (const std::string& db : {kv + " password=hunter2secret",
                                "postgresql://plov:hunter2secret@/plov?host=" + pg_->socketDir()}) {
    for (const std::string command : {"", " export"}) {
      SCOPED_TRACE(db + command);
      std::string out =
          testing_pc::RunCommand("cd " + cwd.path().string() + " && " + PLOV_BIN_DIR + "/plovrecv" +
                                 command + " --db '" + db + "' 2>&1; echo \"rc=$?\"");
      EXPECT_NE(out.find("holds a password"), std::string::npos) << out;
      EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
      EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
    }
  }
  EXPECT_EQ(testing_pc::RunCommand("ls -A " + cwd.path().string()), "")
      << "nothing made in the directory";
}

// Every connection carries a connect time-out, TCP keepalives and a TCP
// user time-out; settings the target gives itself win.
TEST_F(PostgresOutageTest, ConnectionsNoticeADeadPeerUnlessToldOtherwise) {
  testing_pc::HeldRelay relay(pg_->socketDir() + "/.s.PGSQL.5432");
  ASSERT_TRUE(relay.started());
  std::string tcp =
      "host=127.0.0.1 port=" + std::to_string(relay.port()) + " dbname=plov user=plov";
  auto settings = [](PGconn* conn) {
    std::map<std::string, std::string> out;
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
      if (o->val != nullptr) out[o->keyword] = o->val;
    }
    PQconninfoFree(options);
    return out;
  };
  std::string error;
  auto conn = plovrecv::ConnectPostgres(tcp, error);
  ASSERT_TRUE(conn) << error;
  auto given = settings(conn.get());
  EXPECT_EQ(given["connect_timeout"], "5");
  EXPECT_EQ(given["keepalives"], "1");
  EXPECT_EQ(given["keepalives_idle"], "10");
  EXPECT_EQ(given["keepalives_interval"], "5");
  EXPECT_EQ(given["keepalives_count"], "3");
  EXPECT_EQ(given["tcp_user_timeout"], "15000");
  conn = plovrecv::ConnectPostgres(tcp + " connect_timeout=3 tcp_user_timeout=60000", error);
  ASSERT_TRUE(conn) << error;
  given = settings(conn.get());
  EXPECT_EQ(given["connect_timeout"], "3");
  EXPECT_EQ(given["tcp_user_timeout"], "60000");

  // A server that takes the connection but never answers costs the connect
  // time-out, not the kernel's patience.
  relay.Hold(true);
  EXPECT_FALSE(plovrecv::ConnectPostgres(tcp + " connect_timeout=2", error));
  EXPECT_NE(error.find("time-out"), std::string::npos) << error;
}

}  // namespace postgres_outage
