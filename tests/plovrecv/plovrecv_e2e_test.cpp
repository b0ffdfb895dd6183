// The receiving system as a caller meets it: the real plovrecv on a loopback
// port, talked to with the card's own encoder.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "codec/block_codec.h"
#include "plov_version.h"
#include "plovrecv/store/card_fields.h"
#include "plovrecv/web/dashboard_queries.h"
#include "support/loopback.h"
#include "support/plov_caller.h"
#include "support/raw_http.h"
#include "support/registration_rows.h"
#include "support/temp_dir.h"

namespace {

using testing_pc::Caller;
using testing_pc::CardFile;
using testing_pc::ReadRows;
using testing_pc::RecvProcess;
using testing_pc::Register;
using testing_pc::Rows;

const std::vector<std::string> kFieldNames = {
    "productName",   "firstName", "lastName",       "address1",     "address2", "city",
    "state",         "zip",       "country",        "phone",        "age",      "sex",
    "onlineService", "emailUser", "emailDomain",    "purchaseDate", "cpu",      "memoryMb",
    "videoCard",     "soundCard", "windows",        "modem",        "cdRom",    "joystick",
    "hardDiskMb",    "gameTypes", "gamesPurchased", "platforms"};

// A card as the card's writer lays it out, padding included.
std::vector<std::string> SampleFields(const std::string& firstName = "Ren\x82") {
  auto pad = [](std::string s, size_t width) {
    s.resize(std::max(s.size(), width), ' ');
    return s;
  };
  return {"SKYRIFT",
          pad(firstName, 21),
          pad("O'Hara \"Q\"", 21),
          pad("12 Elm St", 21),
          pad("", 21),
          pad("Springfield", 21),
          "IL",
          pad("62704", 10),
          pad("USA", 21),
          pad("2175550123", 15),
          "34",
          "Male  ",
          "Compuserve",
          "ren\\x",
          "example.com",
          "050105  ",
          "80486  ",
          "8   ",
          "SVGA    ",
          pad("Sound Blaster", 21),
          "Yes",
          "No ",
          "Yes",
          "No ",
          "540 ",
          "X X      X     ",
          ">3",
          "X           X      "};
}

class PlovrecvTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(recv_.Stop(), 0) << recv_.Log(); }
  RecvProcess recv_;
};

TEST_F(PlovrecvTest, StoresAGoodRegistrationFieldForField) {
  ASSERT_TRUE(recv_.started()) << recv_.Log();
  std::vector<std::string> fields = SampleFields();
  std::string file = CardFile(fields);
  ASSERT_GT(file.size(), 3u * 103) << "several blocks of 128";
  ASSERT_TRUE(Register(recv_.port(), file, 128, "058J\x94rg"));

  ASSERT_TRUE(recv_.WaitForLog("stored registration", 5000));
  Rows rows = ReadRows(recv_.dbPath());
  ASSERT_EQ(rows.values.size(), 1u);
  fields[1] = "Ren\xC3\xA9" + std::string(17, ' ');  // 82h is e-acute in CP437
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(rows.Get(0, kFieldNames[i]), fields[i]) << kFieldNames[i];
  }
  EXPECT_EQ(rows.Get(0, "rawFile"), file);
  EXPECT_EQ(rows.Get(0, "customerCode"), "058J\xC3\xB6rg");
  EXPECT_EQ(rows.Get(0, "protocolType"), "2");
  EXPECT_EQ(rows.Get(0, "blockSize"), "128");
  EXPECT_EQ(rows.Get(0, "version"), "1.6");
  EXPECT_EQ(rows.Get(0, "wellFormed"), "1");
  EXPECT_EQ(rows.Get(0, "receivedAt").size(), 24u);
}

TEST_F(PlovrecvTest, FileThatIsNoCardIsKeptWholeWithTheFieldsItHas) {
  ASSERT_TRUE(recv_.started());
  std::string cut = "SKYRIFT\tAnn\tLee";  // a card cut short by a full disk
  ASSERT_TRUE(Register(recv_.port(), cut));
  ASSERT_TRUE(recv_.WaitForLog("stored registration", 5000));
  Rows rows = ReadRows(recv_.dbPath());
  ASSERT_EQ(rows.values.size(), 1u);
  EXPECT_EQ(rows.Get(0, "wellFormed"), "0");
  EXPECT_EQ(rows.Get(0, "lastName"), "Lee");
  EXPECT_EQ(rows.Get(0, "address1"), "<null>");
  EXPECT_EQ(rows.Get(0, "rawFile"), cut);
}

TEST_F(PlovrecvTest, NaksALoginWithAWrongCrcAndTakesTheGoodOne) {
  ASSERT_TRUE(recv_.started());
  Caller caller;
  ASSERT_TRUE(caller.Connect(recv_.port()));
  ASSERT_TRUE(caller.Send("05801!2#2048$(1.6) 1234\n"));
  EXPECT_EQ(caller.ReadExactly(1, 5000), "\x15");
  ASSERT_TRUE(caller.Send("no blank at all\n"));
  EXPECT_EQ(caller.ReadExactly(1, 5000), "\x15");
  char key[plov::kKeyBufferSize];
  EXPECT_EQ(caller.Login("05801", 2048, key), "Login OK #");
  EXPECT_TRUE(recv_.WaitForLog("NAK: login CRC wrong", 5000));
}

TEST_F(PlovrecvTest, NaksDamagedBlocksAndTakesTheirResend) {
  ASSERT_TRUE(recv_.started());
  std::string file = CardFile(SampleFields());
  Caller caller;
  char key[plov::kKeyBufferSize];
  ASSERT_TRUE(caller.Connect(recv_.port()));
  ASSERT_EQ(caller.Login("05801", 2048, key), "Login OK #");

  std::string block = testing_pc::EncodedBlock(file, key);
  std::string flipped = block;
  flipped[20] = static_cast<char>(flipped[20] ^ 0x01);
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {
      {"truncated", block.substr(0, block.size() / 2) + "\n"},
      {"bad CRC", flipped},
      {"empty line", "\n"},
      {"not block bytes", "hello\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(caller.Send(c.line));
    EXPECT_EQ(caller.ReadExactly(1, 5000), "\x15") << c.what;
  }
  ASSERT_TRUE(caller.Send(block));
  EXPECT_EQ(caller.ReadExactly(1, 5000), "\x06");
  ASSERT_TRUE(recv_.WaitForLog("stored registration", 5000));
  Rows rows = ReadRows(recv_.dbPath());
  ASSERT_EQ(rows.values.size(), 1u);
  EXPECT_EQ(rows.Get(0, "rawFile"), file);
}

bool ExecSql(const std::string& dbPath, const char* sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(dbPath.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

TEST_F(PlovrecvTest, NaksTheEndBlockWhenTheStoreFailsAndTakesItsResend) {
  ASSERT_TRUE(recv_.started());
  std::vector<std::string> fields = SampleFields();
  fields[2] = "Refused";
  std::string file = CardFile(fields);
  ASSERT_TRUE(ExecSql(recv_.dbPath(),
                      "CREATE TRIGGER refuse BEFORE INSERT ON registrations"
                      " WHEN NEW.lastName = 'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  Caller caller;
  char key[plov::kKeyBufferSize];
  ASSERT_TRUE(caller.Connect(recv_.port()));
  ASSERT_EQ(caller.Login("05801", 128, key), "Login OK #");
  size_t at = 0;
  for (; file.size() - at >= 103; at += 103)
    ASSERT_EQ(caller.SendBlock(file.substr(at, 103), key), plov::kAck);
  EXPECT_EQ(caller.SendBlock(file.substr(at), key), plov::kNak) << "the store failed";
  EXPECT_TRUE(ReadRows(recv_.dbPath()).values.empty());

  ASSERT_TRUE(ExecSql(recv_.dbPath(), "DROP TRIGGER refuse"));
  EXPECT_EQ(caller.SendBlock(file.substr(at), key), plov::kAck) << "the sender's re-send";
  Rows rows = ReadRows(recv_.dbPath());
  ASSERT_EQ(rows.values.size(), 1u) << recv_.Log();
  EXPECT_EQ(rows.Get(0, "rawFile"), file);
}

TEST_F(PlovrecvTest, StoresNothingFromACallThatEndsBeforeItsEndBlock) {
  ASSERT_TRUE(recv_.started());
  std::string file = CardFile(SampleFields());
  {
    Caller caller;
    char key[plov::kKeyBufferSize];
    ASSERT_TRUE(caller.Connect(recv_.port()));
    ASSERT_EQ(caller.Login("05801", 128, key), "Login OK #");
    ASSERT_EQ(caller.SendBlock(file.substr(0, 103), key), plov::kAck);
    ASSERT_EQ(caller.SendBlock(file.substr(103, 103), key), plov::kAck);
  }
  EXPECT_TRUE(recv_.WaitForLog("partial file: 206 bytes received (2 ACK) (0 NAK)", 5000));
  EXPECT_TRUE(ReadRows(recv_.dbPath()).values.empty());
}

TEST_F(PlovrecvTest, HangsUpOnAMegabyteWithoutLineFeedAndKeepsServing) {
  ASSERT_TRUE(recv_.started());
  std::string junk(1 << 20, '\xC1');
  for (bool afterLogin : {false, true}) {
    Caller caller;
    ASSERT_TRUE(caller.Connect(recv_.port()));
    char key[plov::kKeyBufferSize];
    if (afterLogin) {
      ASSERT_EQ(caller.Login("05801", 2048, key), "Login OK #");
    }
    caller.Send(junk);  // may fail part-way once the receiver has hung up
    EXPECT_TRUE(caller.WaitForHangUp(5000)) << (afterLogin ? "blocks" : "login");
  }
  EXPECT_TRUE(recv_.WaitForLog("closed: line too long", 5000));
  EXPECT_TRUE(Register(recv_.port(), CardFile(SampleFields())));
  EXPECT_TRUE(recv_.WaitForLog("stored registration", 5000));
  EXPECT_EQ(ReadRows(recv_.dbPath()).values.size(), 1u);
}

TEST_F(PlovrecvTest, HangsUpOnAFileFarLargerThanAnyCard) {
  ASSERT_TRUE(recv_.started());
  Caller caller;
  char key[plov::kKeyBufferSize];
  ASSERT_TRUE(caller.Connect(recv_.port()));
  ASSERT_EQ(caller.Login("05801", 128, key), "Login OK #");
  std::string chunk(103, 'x');
  int acked = 0;
  while (caller.SendBlock(chunk, key) == plov::kAck) ++acked;
  EXPECT_EQ(acked, 8 * 1024 / 103);
  EXPECT_TRUE(caller.WaitForHangUp(5000));
  EXPECT_TRUE(recv_.WaitForLog("closed: file too large", 5000));
  EXPECT_TRUE(ReadRows(recv_.dbPath()).values.empty());
}

TEST(Plovrecv, DropsIdleCallsAndMakesRoomForNewOnesWhenFull) {
  RecvProcess recv({"--idle-timeout", "2", "--max-connections", "20", "--max-per-address", "100"});
  ASSERT_TRUE(recv.started());
  std::vector<Caller> idle(20);
  for (auto& caller : idle) ASSERT_TRUE(caller.Connect(recv.port()));
  ASSERT_TRUE(recv.WaitForLog("#20 call from", 5000));
  Caller extra;
  ASSERT_TRUE(extra.Connect(recv.port()));
  EXPECT_TRUE(idle[0].WaitForHangUp(2000)) << "the longest idle call makes room";
  EXPECT_TRUE(recv.WaitForLog("#1 closed: longest idle", 2000)) << recv.Log();
  EXPECT_TRUE(recv.WaitForLog("#21 call from", 2000));
  for (auto& caller : idle) EXPECT_TRUE(caller.WaitForHangUp(5000)) << "idle time-out";
  EXPECT_TRUE(Register(recv.port(), CardFile(SampleFields())));
  EXPECT_EQ(recv.Stop(), 0);
}

// Sockets that never log in, four from each of fifteen addresses, keep the
// receiver full: each new one pushes out one of theirs, never a caller that
// has logged in nor the one caller of an address that is about to.
TEST(Plovrecv, ACrowdThatNeverLogsInCannotPushOutCallers) {
  RecvProcess recv({"--max-connections", "20", "--max-per-address", "4"});
  ASSERT_TRUE(recv.started());
  char key[plov::kKeyBufferSize];
  Caller loggedIn;
  ASSERT_TRUE(loggedIn.Connect(recv.port()));
  ASSERT_EQ(loggedIn.Login("05801", 2048, key), "Login OK #");
  Caller aboutTo;
  ASSERT_TRUE(aboutTo.Connect(recv.port()));
  std::vector<posix::UniqueFd> crowd;
  for (int i = 0; i < 60; ++i) {
    crowd.push_back(testing_pc::ConnectFrom(recv.port(), "127.0.0." + std::to_string(2 + i / 4)));
    ASSERT_TRUE(crowd.back().valid());
  }
  ASSERT_TRUE(recv.WaitForLog("#62 call from", 5000)) << recv.Log();
  char otherKey[plov::kKeyBufferSize];
  EXPECT_EQ(aboutTo.Login("05802", 2048, otherKey), "Login OK #") << recv.Log();
  EXPECT_EQ(loggedIn.SendBlock(CardFile(SampleFields()), key), plov::kAck);
  EXPECT_TRUE(Register(recv.port(), CardFile(SampleFields("Crowded"))));
  aboutTo.Close();
  EXPECT_EQ(recv.Stop(), 0);
}

TEST(Plovrecv, LimitsCallsPerAddressAndTheTimeToLogIn) {
  RecvProcess recv({"--max-per-address", "2", "--login-timeout", "1"});
  ASSERT_TRUE(recv.started());
  std::vector<Caller> silent(2);
  for (auto& caller : silent) ASSERT_TRUE(caller.Connect(recv.port()));
  Caller third;
  ASSERT_TRUE(third.Connect(recv.port()));
  EXPECT_TRUE(third.WaitForHangUp(2000));
  EXPECT_TRUE(recv.WaitForLog("#3 refused from 127.0.0.1: too many calls from this address", 2000));
  for (auto& caller : silent) EXPECT_TRUE(caller.WaitForHangUp(5000));
  EXPECT_TRUE(recv.WaitForLog("closed: no login in time", 2000));
  EXPECT_TRUE(Register(recv.port(), CardFile(SampleFields())));
  EXPECT_EQ(recv.Stop(), 0);
}

TEST(Plovrecv, CommandLineErrorsAreClearAndComeBeforeTheDatabase) {
  testing_pc::TempDir dir;
  std::string db = dir.File("never.db");
  struct Case {
    std::string args;
    std::string says;
    int status;
  };
  const Case cases[] = {
      {"--listen 127.0.0.1:99999 --db " + db, "port 99999 out of range", 2},
      {"--listen nosuchhost.invalid:6400 --db " + db, "bad listen address nosuchhost.invalid", 1},
      {"--listen 6400 --db " + db, "--listen needs HOST:PORT", 2},
      {"--idle-timeout 0 --db " + db, "--idle-timeout needs seconds from 1 to 86400", 2},
      {"--bogus", "unknown argument --bogus", 2},
      {"--db", "--db needs a value", 2},
      {"export --format xml --db " + db, "--format needs jsonl, csv or json", 2},
      {"export --since tomorrow --db " + db, "--since needs a UTC time", 2},
      // The page's options, read alike beside the receiver and by dashboard.
      {"--http 6480 --db " + db, "--http needs HOST:PORT (port 0 to 65535)", 2},
      {"--http-threads 0 --db " + db, "--http-threads needs a number from 1 to 64", 2},
      {"--http-token-file= --db " + db, "--http-token-file needs a path", 2},
      {"--http-token-file /t --db " + db, "--http-token-file goes with --http", 2},
      {"dashboard --http [::1]:65536 --db " + db, "--http needs HOST:PORT (port 0 to 65535)", 2},
      {"--listen ::1:6400 --db " + db,
       "--listen ::1:6400: an IPv6 address goes in brackets: [::1]:6400", 2},
      {"dashboard --http ::1:0 --db " + db,
       "--http ::1:0: an IPv6 address goes in brackets: [::1]:0", 2},
      {"dashboard --http-threads 65 --db " + db, "--http-threads needs a number from 1 to 64", 2},
      {"dashboard --http-token-file= --db " + db, "--http-token-file needs a path", 2},
      {"dashboard --listen 127.0.0.1:1", "unknown argument --listen", 2},
      {"dashboard --help", "--http-threads N", 0},
      {"--version", "plovrecv " + std::string(kPlovVersion), 0},
      {"--help", "--max-per-address N", 0},
      {"--help", "32 login lines, 128 blocks (good and bad), a card file of\n8192 bytes", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out = testing_pc::RunCommand(std::string(PLOV_BIN_DIR) + "/plovrecv " + c.args +
                                             " 2>&1; echo \"rc=$?\"");
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_NE(out.find("rc=" + std::to_string(c.status)), std::string::npos) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(db)) << "no database made for a bad command line";

  // A host name is resolved.
  RecvProcess named({"--listen", "localhost:0"});
  EXPECT_TRUE(named.WaitForLog("listening on 127.0.0.1:", 10000) ||
              named.WaitForLog("listening on [::1]:", 1000))
      << named.Log();
  EXPECT_EQ(named.Stop(), 0);
}

TEST(Plovrecv, SigtermLetsACallInProgressFinish) {
  RecvProcess recv;
  ASSERT_TRUE(recv.started());
  std::string file = CardFile(SampleFields());
  Caller caller;
  char key[plov::kKeyBufferSize];
  ASSERT_TRUE(caller.Connect(recv.port()));
  ASSERT_EQ(caller.Login("05801", 2048, key), "Login OK #");
  Caller late;
  ASSERT_TRUE(late.Connect(recv.port()));
  ASSERT_TRUE(recv.WaitForLog("#2 call from", 5000));
  recv.Terminate();
  ASSERT_TRUE(recv.WaitForLog("stopping", 5000));
  EXPECT_TRUE(late.WaitForHangUp(10000)) << "a call not logged in is closed";
  EXPECT_EQ(caller.SendBlock(file, key), plov::kAck) << "the call in progress finishes";
  EXPECT_TRUE(caller.WaitForHangUp(5000));
  EXPECT_EQ(recv.Stop(), 0) << recv.Log();
  EXPECT_EQ(ReadRows(recv.dbPath()).values.size(), 1u);
}

TEST(Plovrecv, UpgradesAnOlderDatabaseAndRefusesANewerOne) {
  testing_pc::TempDir dir;
  std::string db = dir.File("old.db");
  // The table as the first plovrecv made it, with one registration.
  std::string columns;
  for (const char* name : plovrecv::kCardFieldNames) columns += std::string(", ") + name + " TEXT";
  std::string sql =
      "CREATE TABLE registrations(id INTEGER PRIMARY KEY, receivedAt TEXT NOT NULL, "
      "customerCode TEXT NOT NULL, protocolType INTEGER NOT NULL, blockSize INTEGER "
      "NOT NULL, version TEXT NOT NULL, wellFormed INTEGER NOT NULL" +
      columns +
      ", rawFile BLOB NOT NULL);"
      "INSERT INTO registrations(receivedAt, customerCode, protocolType, blockSize, "
      "version, wellFormed, firstName, rawFile) VALUES('2026-01-01T00:00:00.000Z', "
      "'OLD', 2, 128, '1', 0, 'Old', 'old');";
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(handle);
  {
    RecvProcess recv({"--db", db});
    ASSERT_TRUE(recv.started()) << recv.Log();
    EXPECT_TRUE(recv.WaitForLog(
        "upgraded from schema version 1 to " + std::to_string(plovrecv::kSchemaVersion), 1000));
    std::string file = CardFile(SampleFields());
    EXPECT_TRUE(Register(recv.port(), file));
    EXPECT_TRUE(Register(recv.port(), file)) << "a re-send is ACKed";
    EXPECT_EQ(recv.Stop(), 0);
    Rows rows = ReadRows(db);
    ASSERT_EQ(rows.values.size(), 2u);
    EXPECT_EQ(rows.Get(0, "firstName"), "Old");
    EXPECT_EQ(rows.Get(0, "resendCount"), "0");
    EXPECT_EQ(rows.Get(1, "resendCount"), "1");
    EXPECT_NE(rows.Get(1, "lastResentAt"), "<null>");
    // The search finds the old row by its name's start.
    plovrecv::DashboardQueries queries(db);
    plovrecv::RegistrationPage page;
    std::string error;
    ASSERT_TRUE(queries.Registrations({.since = "", .text = "OL", .page = 1}, page, error))
        << error;
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].firstName, "Old");
  }
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  const std::string newer = std::to_string(plovrecv::kSchemaVersion + 1);
  sqlite3_exec(handle, ("UPDATE schema_version SET version = " + newer).c_str(), nullptr, nullptr,
               nullptr);
  sqlite3_close(handle);
  // The receiver and the readers alike.
  for (const std::string command :
       {"--listen 127.0.0.1:0", "export", "dashboard --http 127.0.0.1:0"}) {
    std::string out = testing_pc::RunCommand(std::string(PLOV_BIN_DIR) + "/plovrecv " + command +
                                             " --db " + db + " 2>&1; echo \"rc=$?\"");
    EXPECT_NE(out.find("schema version " + newer + ", newer than this plovrecv knows (" +
                       std::to_string(plovrecv::kSchemaVersion) + "); use a newer plovrecv"),
              std::string::npos)
        << command << ": " << out;
    EXPECT_NE(out.find("rc=1"), std::string::npos) << command << ": " << out;
  }
}

TEST(Plovrecv, AMissingFileIsNamedWithWhatToDo) {
  testing_pc::TempDir dir;
  const std::string missing = dir.File("missing");
  struct Case {
    std::string args;
    std::string says;
    bool beforeListening;
  };
  const Case cases[] = {
      {"--listen 127.0.0.1:0 --db " + missing + "/r.db",
       "cannot open database " + missing + "/r.db: the directory " + missing +
           " does not exist; create it first (mkdir -p " + missing + ")",
       true},
      {"export --db " + missing + ".db",
       "export from " + missing + ".db: no such file; the receiver creates it", true},
      {"dashboard --http 127.0.0.1:0 --db " + missing + ".db",
       "cannot read database " + missing + ".db: no such file; the receiver creates it", true},
      {"--listen 127.0.0.1:0 --db " + dir.File("r.db") + " --http 127.0.0.1:0 --http-token-file " +
           missing,
       "cannot read the token file " + missing + ": No such file or directory", false},
  };
  for (const Case& c : cases) {
    std::string out = testing_pc::RunCommand(std::string(PLOV_BIN_DIR) + "/plovrecv " + c.args +
                                             " 2>&1; echo \"rc=$?\"");
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    EXPECT_NE(out.find("rc=1"), std::string::npos) << c.args << "\n" << out;
    if (c.beforeListening) {
      EXPECT_EQ(out.find("listening on"), std::string::npos) << c.args << "\n" << out;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(PlovrecvTest, ALostAckThenARetryLeavesOneRowCountedAsAResend) {
  ASSERT_TRUE(recv_.started());
  std::string file = CardFile(SampleFields());
  {
    // The end block goes out, the line drops before its ACK is seen.
    Caller caller;
    char key[plov::kKeyBufferSize];
    ASSERT_TRUE(caller.Connect(recv_.port()));
    ASSERT_EQ(caller.Login("05801", 2048, key), "Login OK #");
    ASSERT_TRUE(caller.Send(testing_pc::EncodedBlock(file, key)));
  }
  ASSERT_TRUE(recv_.WaitForLog("stored registration 1", 5000));
  EXPECT_TRUE(Register(recv_.port(), file, 2048, "05801")) << "the retry is ACKed";
  ASSERT_TRUE(recv_.WaitForLog("re-sent registration 1", 5000));
  Rows rows = ReadRows(recv_.dbPath());
  ASSERT_EQ(rows.values.size(), 1u);
  EXPECT_EQ(rows.Get(0, "resendCount"), "1");
  EXPECT_NE(rows.Get(0, "lastResentAt"), "<null>");
}

TEST(Plovrecv, NaksInTimeAndStoresNothingLaterWhileTheDatabaseIsHeld) {
  RecvProcess recv({"--store-timeout", "1"});
  ASSERT_TRUE(recv.started());
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(recv.dbPath().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string file = CardFile(SampleFields());
  Caller caller;
  char key[plov::kKeyBufferSize];
  ASSERT_TRUE(caller.Connect(recv.port()));
  ASSERT_EQ(caller.Login("05801", 2048, key), "Login OK #");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(caller.SendBlock(file, key), plov::kNak) << "NAK within the card's wait";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  caller.Close();
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // Another registration goes through the same writer after the held one.
  std::vector<std::string> other = SampleFields();
  other[1] = "Other";
  EXPECT_TRUE(Register(recv.port(), CardFile(other)));
  EXPECT_EQ(recv.Stop(), 0);
  Rows rows = ReadRows(recv.dbPath());
  ASSERT_EQ(rows.values.size(), 1u) << "the given-up registration is never stored";
  EXPECT_EQ(rows.Get(0, "firstName").substr(0, 5), "Other");
}

TEST(Plovrecv, ResendsCountOnlyWithinTheirWindow) {
  // Window 0: every arrival is a registration of its own.
  RecvProcess recv({"--dedupe-window", "0"});
  ASSERT_TRUE(recv.started());
  std::string file = CardFile(SampleFields());
  EXPECT_TRUE(Register(recv.port(), file));
  EXPECT_TRUE(Register(recv.port(), file));
  EXPECT_EQ(recv.Stop(), 0);
  Rows rows = ReadRows(recv.dbPath());
  ASSERT_EQ(rows.values.size(), 2u);
  EXPECT_EQ(rows.Get(1, "resendCount"), "0");
}

TEST_F(PlovrecvTest, AcksAnEmptyBlockAfterTheEndBlockAndStoresOnce) {
  ASSERT_TRUE(recv_.started());
  std::string file = CardFile(SampleFields());
  for (size_t length : {size_t{50}, size_t{103}}) {
    // 50 bytes: a short end block, then an extra empty one. 103 bytes fill a
    // 128-byte block's chunk, so the empty block is the end block.
    Caller caller;
    char key[plov::kKeyBufferSize];
    ASSERT_TRUE(caller.Connect(recv_.port()));
    ASSERT_EQ(caller.Login("05801", 128, key), "Login OK #");
    EXPECT_EQ(caller.SendBlock(file.substr(0, length), key), plov::kAck);
    EXPECT_EQ(caller.SendBlock("", key), plov::kAck);
    EXPECT_EQ(caller.SendBlock("", key), plov::kAck) << "any number of empty blocks";
    EXPECT_EQ(caller.SendBlock("more", key), plov::kNak) << "data after the end";
  }
  Rows rows = ReadRows(recv_.dbPath());
  ASSERT_EQ(rows.values.size(), 2u);
  EXPECT_EQ(rows.Get(0, "rawFile"), file.substr(0, 50));
  EXPECT_EQ(rows.Get(1, "rawFile"), file.substr(0, 103));
}

TEST_F(PlovrecvTest, ExportsJsonLinesWithCp437AsUnicode) {
  ASSERT_TRUE(recv_.started());
  ASSERT_TRUE(Register(recv_.port(), CardFile(SampleFields())));
  std::vector<std::string> second = SampleFields("\xB0\xE1\x01");
  second[12] = "tab\there";  // extra tab: the rest falls into the last field
  ASSERT_TRUE(Register(recv_.port(), CardFile(second)));
  ASSERT_TRUE(recv_.WaitForLog("stored registration 2", 5000));

  int status = -1;
  std::string out = testing_pc::RunExport(recv_.dbPath(), status, {"--raw"});
  EXPECT_EQ(status, 0);
  std::vector<std::string> lines;
  for (size_t at = 0, lf; (lf = out.find('\n', at)) != std::string::npos; at = lf + 1) {
    lines.push_back(out.substr(at, lf - at));
  }
  ASSERT_EQ(lines.size(), 2u) << out;
  std::string expected =
      R"({"productName":"SKYRIFT","firstName":"René                 ",)"
      R"("lastName":"O'Hara \"Q\"           ","address1":"12 Elm St            ",)"
      R"("address2":"                     ","city":"Springfield          ","state":"IL",)"
      R"("zip":"62704     ","country":"USA                  ","phone":"2175550123     ",)"
      R"("age":"34","sex":"Male  ","onlineService":"Compuserve","emailUser":"ren\\x",)"
      R"("emailDomain":"example.com","purchaseDate":"050105  ","cpu":"80486  ",)"
      R"("memoryMb":"8   ","videoCard":"SVGA    ","soundCard":"Sound Blaster        ",)"
      R"("windows":"Yes","modem":"No ","cdRom":"Yes","joystick":"No ","hardDiskMb":"540 ",)"
      R"("gameTypes":"X X      X     ","gamesPurchased":">3",)"
      R"("platforms":"X           X      ","customerCode":"05801","receivedAt":")";
  EXPECT_EQ(lines[0].substr(0, expected.size()), expected);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "\"}");
  EXPECT_NE(lines[1].find(R"("firstName":"░ß\u0001                  ")"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[1].find(R"("onlineService":"tab")"), std::string::npos) << lines[1];

  std::string missing = testing_pc::RunExport(recv_.dbPath() + ".none", status);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(missing.empty());
}

}  // namespace
