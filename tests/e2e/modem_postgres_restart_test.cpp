// The real card, through the real plovmodem, into plovrecv on PostgreSQL:
// a server restart between two cards costs the second one nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/receiver_number.h"
#include "support/card_process.h"
#include "support/plov_caller.h"
#include "support/plovmodem_process.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"
#include "support/wait_until.h"

namespace modem_postgres_restart {

using testing_pc::TempDir;
using testing_pc::TmuxSession;

// Counts overlapping matches, because each search restarts one character past the last hit.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sends the card of test mode, firstName set to name, from a directory of
// its own; the screen it ends on.
std::string SendTestCard(const std::string& modemLink, const std::string& name) {
  TempDir dir;
  // 28 fields, all empty but the product name and the first name.
  std::vector<std::string> fields(28, "");
  fields[0] = "SKYRIFT";
  fields[1] = name;
  TempDir::WriteBytes(dir.File("PLOVTEST.DAT"), testing_pc::CardFile(fields));
  // COM1 is the modem link and the other ports point at a missing path. "-t" sends PLOVTEST.DAT as
  // written.
  TmuxSession tmux(testing_pc::CardShellCommand(
      dir.path().string(),
      {"PLOVCARD_COM1=" + modemLink, "PLOVCARD_COM2=/nonexistent", "PLOVCARD_COM3=/nonexistent",
       "PLOVCARD_COM4=/nonexistent", "PLOVCARD_LPT1=file:" + dir.File("printer.out")},
      "-t"));
  // Returns the screen at once on a failed wait, so the caller's assertion shows where it stopped.
  if (!tmux.started() || !tmux.WaitFor("Register Later")) return tmux.Capture();
  tmux.Send("Enter");
  if (!tmux.WaitFor("outside line")) return tmux.Capture();
  tmux.Send("Enter");
  // Stops on either outcome, so a failure ends the wait without running to the full timeout.
  testing_pc::WaitUntil(
      [&] {
        std::string now = tmux.Capture();
        return now.find("Registration Successful!") != std::string::npos ||
               now.find("Transmission Problem!") != std::string::npos;
      },
      60000, 100);
  return tmux.Capture();
}

TEST(ModemPostgresRestart, TheCardAfterARestartIsStoredAtItsFirstTry) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  testing_pc::PostgresServer pg;
  ASSERT_TRUE(pg.started()) << pg.error();
  testing_pc::RecvProcess recv({"--db", pg.Uri()});
  ASSERT_TRUE(recv.started()) << recv.Log();
  TempDir modemDir;
  testing_pc::ModemProcess modem(
      modemDir.File("modem"),
      {"--dial", std::string(plov::kReceiverNumber) + "=127.0.0.1:" + std::to_string(recv.port()),
       "--connect-speed", "38400"});
  ASSERT_TRUE(modem.started());

  std::string screen = SendTestCard(modemDir.File("modem"), "Before");
  ASSERT_NE(screen.find("Registration Successful!"), std::string::npos) << screen;
  // Restarts the server with immediate mode, dropping the receiver's database connection.
  ASSERT_TRUE(pg.Restart("immediate"));
  // The receiver sees the restart by itself, while no call comes.
  ASSERT_TRUE(recv.WaitForLog("database connection back", 30000)) << recv.Log();
  // With the NAK count taken before the second card, an equal count afterwards means the card was
  // stored without a rejected block.
  size_t naks = Count(recv.Log(), "NAK");
  screen = SendTestCard(modemDir.File("modem"), "After");
  EXPECT_NE(screen.find("Registration Successful!"), std::string::npos) << screen;
  EXPECT_EQ(Count(recv.Log(), "NAK"), naks) << recv.Log();
  // Both cards must be stored, in order of their row ids.
  EXPECT_EQ(pg.Sql("SELECT \"firstName\" FROM registrations ORDER BY \"id\""), "Before\nAfter\n");
  EXPECT_EQ(recv.Stop(), 0) << recv.Log();
}

}  // namespace modem_postgres_restart
