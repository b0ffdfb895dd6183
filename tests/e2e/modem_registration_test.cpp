// Registration by modem with the real programs: the card in a terminal
// (tmux, 80 x 25), COM1 on the real plovmodem, which dials the real plovrecv.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/receiver_number.h"
#include "support/ack_losing_relay.h"
#include "support/card_process.h"
#include "support/card_typing.h"
#include "support/plov_caller.h"
#include "support/plovmodem_process.h"
#include "support/registration_rows.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testing_pc::ShellQuote;
using testing_pc::TempDir;
using testing_pc::TmuxSession;

class ModemRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(recv.started()) << recv.Log();
    StartModem();
  }
  // The receiver's number leads to port (plovrecv's when 0).
  void StartModem(uint16_t port = 0, const std::string& connectSpeed = "2400") {
    modem = std::make_unique<testing_pc::ModemProcess>(
        dir.File("modem"),
        std::vector<std::string>{"--dial",
                                 std::string(plov::kReceiverNumber) +
                                     "=127.0.0.1:" + std::to_string(port != 0 ? port : recv.port()),
                                 "--connect-speed", connectSpeed});
    ASSERT_TRUE(modem->started());
  }
  // The card in the directory, COM1 on the modem and no other serial port.
  std::string CardCommand(const std::string& options) const {
    return testing_pc::CardShellCommand(
        dir.path().string(),
        {"PLOVCARD_COM1=" + dir.File("modem"), "PLOVCARD_COM2=/nonexistent",
         "PLOVCARD_COM3=/nonexistent", "PLOVCARD_COM4=/nonexistent",
         "PLOVCARD_LPT1=file:" + dir.File("printer.out")},
        options);
  }
  // Accepts the invitation and answers the outside-line prompt with Enter:
  // in test mode the transmission starts next.
  static void AcceptAndDial(const TmuxSession& tmux) {
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.WaitFor("Register Later")) << tmux.Capture();
    Key(tmux, "Enter");
    ASSERT_TRUE(tmux.WaitFor("outside line")) << tmux.Capture();
    Key(tmux, "Enter");
  }
  static void Key(const TmuxSession& tmux, const std::string& key) { tmux.Send(key); }
  // Escape with more keys after it: alone it must not join the next key
  // into an Alt combination, so the next key goes only once the screen
  // shows the card took the Escape.
  static void EscapeThenMore(const TmuxSession& tmux) {
    EXPECT_TRUE(tmux.SendAndWaitForChange("Escape")) << "Escape not taken:\n" << tmux.Capture();
  }
  static void Text(const TmuxSession& tmux, const std::string& text) {
    tmux.Send(ShellQuote(text), true);
  }
  std::string Export() {
    int status = -1;
    std::string out = testing_pc::RunExport(recv.dbPath(), status);
    EXPECT_EQ(status, 0);
    return out;
  }

  TempDir dir;
  testing_pc::RecvProcess recv;
  std::unique_ptr<testing_pc::ModemProcess> modem;
};

// A field of the first exported registration, exactly as the export gives it
// (the export itself takes the card's padding off).
std::string Field(const std::string& jsonLines, const std::string& field) {
  const nlohmann::json row =
      nlohmann::json::parse(jsonLines.substr(0, jsonLines.find('\n')), nullptr, false);
  if (!row.is_object() || !row.contains(field) || !row[field].is_string()) return "<missing>";
  return row[field].get<std::string>();
}

std::string Trimmed(const std::string& s) {
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST_F(ModemRegistration, FormsTypedInTheTerminalReachTheReceiver) {
  TmuxSession tmux(CardCommand(""));
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitFor("Register Later")) << tmux.Capture();
  Key(tmux, "Enter");

  ASSERT_TRUE(tmux.WaitFor("Please provide the information below.")) << tmux.Capture();
  Text(tmux, "john");
  Key(tmux, "Tab");
  Text(tmux, "smith");
  Key(tmux, "Tab");
  Text(tmux, "12 main st.");
  Key(tmux, "Tab");
  Key(tmux, "Tab");
  Text(tmux, "springfield");
  Key(tmux, "Tab");
  Text(tmux, "il62701");  // the state is full after two letters
  Key(tmux, "Tab");
  Key(tmux, "Tab");
  Text(tmux, "2175551234");  // full: on to the online-service list
  Text(tmux, "c");
  Text(tmux, "jo");
  Key(tmux, "Tab");
  Text(tmux, "example.com");
  Key(tmux, "Tab");
  Text(tmux, "42");  // full: on to the sex list
  EscapeThenMore(tmux);
  Key(tmux, "Tab");  // past the date: the form ends
  ASSERT_TRUE(tmux.WaitFor("Is this information correct?")) << tmux.Capture();
  Key(tmux, "Enter");

  ASSERT_TRUE(tmux.WaitFor("your computer.")) << tmux.Capture();
  Key(tmux, "Tab");
  Key(tmux, "Tab");  // the video card's list
  Text(tmux, "v");
  Text(tmux, "SB16");
  Key(tmux, "Tab");
  Text(tmux, "y");       // Windows
  EscapeThenMore(tmux);  // modem
  Key(tmux, "Enter");    // CD-ROM drive
  Text(tmux, "N");       // joystick
  Key(tmux, "Tab");
  ASSERT_TRUE(tmux.WaitFor("Is this information correct?")) << tmux.Capture();
  Key(tmux, "Enter");

  ASSERT_TRUE(tmux.WaitFor("What are your favorite types of games?")) << tmux.Capture();
  Key(tmux, "Space");  // Action
  Key(tmux, "Up");
  Key(tmux, "Up");  // out of the form
  ASSERT_TRUE(tmux.WaitFor("Is this information correct?")) << tmux.Capture();
  Key(tmux, "Enter");

  ASSERT_TRUE(tmux.WaitFor("Please indicate the computer or game platforms")) << tmux.Capture();
  for (int i = 0; i < 17; ++i) Key(tmux, "Enter");
  Key(tmux, "Space");  // the last box, which ends the form
  ASSERT_TRUE(tmux.WaitFor("Is this information correct?")) << tmux.Capture();
  Key(tmux, "Enter");

  ASSERT_TRUE(tmux.WaitFor("Please choose your preferred registration method:")) << tmux.Capture();
  // The buttons show once the dialog has dropped the keys typed before it:
  // a key sent earlier may be dropped with them.
  ASSERT_TRUE(tmux.WaitFor("Bypass")) << tmux.Capture();
  Key(tmux, "Enter");  // Send
  ASSERT_TRUE(tmux.WaitFor("outside line")) << tmux.Capture();
  Key(tmux, "Enter");
  ASSERT_TRUE(tmux.WaitFor("Registration Successful!", 60000)) << tmux.Capture();
  Text(tmux, "c");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();

  std::string json = Export();
  const std::vector<std::pair<std::string, std::string>> typed = {
      {"productName", "SKYRIFT"},
      {"firstName", "John"},
      {"lastName", "Smith"},
      {"address1", "12 main st."},
      {"city", "springfield"},
      {"state", "IL"},
      {"zip", "62701"},
      {"country", "USA"},
      {"phone", "2175551234"},
      {"onlineService", "Compuserve"},
      {"emailUser", "jo"},
      {"emailDomain", "example.com"},
      {"age", "42"},
      {"videoCard", "VGA"},
      {"soundCard", "SB16"},
      {"windows", "Yes"},
      {"cdRom", "Yes"},
      {"customerCode", "05801"},
  };
  for (const auto& [field, value] : typed) {
    EXPECT_EQ(Field(json, field), value) << field;
  }
  EXPECT_EQ(json.find("\n"), json.size() - 1) << "one registration";
  std::string ini = TempDir::ReadBytes(dir.File("PLOVCARD.INI"));
  EXPECT_NE(ini.find("counts=1 1 0\r\n"), std::string::npos) << ini;
  EXPECT_EQ(dir.Listing(), "PLOVCARD.INI PLOVCARD.TXT modem") << "the data file is gone";
}

// The card data file of test mode, as the forms would write it.
std::vector<std::string> TestCardFields() {
  return {"SKYRIFT",  "Grace",
          "Hopper",   "1 Navy Yard",
          "",         "Arlington",
          "VA",       "22202",
          "USA",      "7035550100",
          "85",       "Female",
          "",         "grace",
          "navy.mil", "121226",
          "80486",    "8",
          "VGA",      "None",
          "Yes",      "Yes",
          "No ",      "No ",
          "540",      "X  X           ",
          ">3",       "X                   "};
}

TEST_F(ModemRegistration, TestModeSendsItsFileUnchanged) {
  std::vector<std::string> fields = TestCardFields();
  TempDir::WriteBytes(dir.File("PLOVTEST.DAT"), testing_pc::CardFile(fields));
  TmuxSession tmux(CardCommand("-t"));
  ASSERT_NO_FATAL_FAILURE(AcceptAndDial(tmux));
  ASSERT_TRUE(tmux.WaitFor("Registration Successful!", 60000)) << tmux.Capture();
  Text(tmux, "c");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();

  std::string json = Export();
  const char* names[] = {
      "productName",   "firstName", "lastName",       "address1",     "address2", "city",
      "state",         "zip",       "country",        "phone",        "age",      "sex",
      "onlineService", "emailUser", "emailDomain",    "purchaseDate", "cpu",      "memoryMb",
      "videoCard",     "soundCard", "windows",        "modem",        "cdRom",    "joystick",
      "hardDiskMb",    "gameTypes", "gamesPurchased", "platforms"};
  // The export takes the padding off every value but the mark strings, whose
  // positions are their meaning.
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string name = names[i];
    const bool marks = name == "gameTypes" || name == "platforms";
    EXPECT_EQ(Field(json, name), marks ? fields[i] : Trimmed(fields[i])) << name;
  }
  EXPECT_EQ(Field(json, "customerCode"), "05801");
  EXPECT_NE(TempDir::ReadBytes(dir.File("PLOVCARD.INI")).find("counts=1 1 0\r\n"),
            std::string::npos);
}

TEST_F(ModemRegistration, EscapeDuringTheTransmissionLeadsToTheFailureDialog) {
  TempDir::WriteBytes(dir.File("PLOVTEST.DAT"), testing_pc::CardFile(TestCardFields()));
  TmuxSession tmux(CardCommand("-t"));
  ASSERT_NO_FATAL_FAILURE(AcceptAndDial(tmux));
  // Escape as soon as the transmission shows: the next keyboard poll of
  // the session, whatever phase it is in, takes it.
  ASSERT_TRUE(tmux.WaitFor("Transmission Information", 20000)) << tmux.Capture();
  Key(tmux, "Escape");
  ASSERT_TRUE(tmux.WaitFor("Transmission Problem!", 30000)) << tmux.Capture();
  std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Retry"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Print"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Bypass"), std::string::npos) << screen;
  Text(tmux, "b");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();
  EXPECT_EQ(Export(), "") << "nothing was registered";
  EXPECT_NE(TempDir::ReadBytes(dir.File("PLOVCARD.INI")).find("counts=1 0 0\r\n"),
            std::string::npos);
}

TEST_F(ModemRegistration, PrintedCopyAfterASendCountsTheCardOnce) {
  TempDir::WriteBytes(dir.File("PLOVTEST.DAT"), testing_pc::CardFile(TestCardFields()));
  TmuxSession tmux(CardCommand("-t"));
  ASSERT_NO_FATAL_FAILURE(AcceptAndDial(tmux));
  ASSERT_TRUE(tmux.WaitFor("Registration Successful!", 60000)) << tmux.Capture();
  Text(tmux, "p");  // PRINT a copy
  ASSERT_TRUE(tmux.WaitFor("Your registration card has been printed.", 30000)) << tmux.Capture();
  Key(tmux, "Enter");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();
  std::string printed = TempDir::ReadBytes(dir.File("printer.out"));
  EXPECT_EQ(printed, TempDir::ReadBytes(dir.File("PLOVCARD.TXT")) + "\r\f");
  EXPECT_NE(TempDir::ReadBytes(dir.File("PLOVCARD.INI")).find("counts=1 1 0\r\n"),
            std::string::npos)
      << "one successful send and a copy: done once";
}

TEST_F(ModemRegistration, ModemStartedAtTheFailureDialogIsUsedOnRetry) {
  modem.reset();  // plovmodem takes its link away when it ends
  ASSERT_FALSE(std::filesystem::exists(dir.File("modem")));
  TmuxSession tmux(CardCommand(""));
  ASSERT_TRUE(tmux.started());
  std::string failure;
  // Returns once the method choice's buttons are up, so Enter is taken.
  ASSERT_TRUE(testing_pc::TypeCompleteCard(tmux, &failure)) << failure;
  Key(tmux, "Enter");  // Send
  ASSERT_TRUE(tmux.WaitFor("outside line")) << tmux.Capture();
  Key(tmux, "Enter");
  ASSERT_TRUE(tmux.WaitFor("Transmission Problem!", 60000)) << tmux.Capture();

  ASSERT_NO_FATAL_FAILURE(StartModem());
  Text(tmux, "r");  // Retry via modem
  ASSERT_TRUE(tmux.WaitFor("outside line", 30000)) << tmux.Capture();
  Key(tmux, "Enter");
  ASSERT_TRUE(tmux.WaitFor("Registration Successful!", 90000)) << tmux.Capture();
  Text(tmux, "c");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();

  std::string json = Export();
  EXPECT_EQ(Field(json, "firstName"), "John");
  EXPECT_EQ(Field(json, "city"), "Springfield");
  EXPECT_EQ(json.find("\n"), json.size() - 1) << "one registration";
  EXPECT_NE(TempDir::ReadBytes(dir.File("PLOVCARD.INI")).find("counts=1 1 0\r\n"),
            std::string::npos);
}

// The receiver stores the card but its ACK of the end block never reaches
// the card: the line drops, or the buyer gives up with Escape while the ACK
// is held back. Retry sends the card again; the receiver keeps one row and
// counts the re-send.
class LostAck : public ModemRegistration,
                public ::testing::WithParamInterface<testing_pc::AckLosingRelay::Loss> {};

TEST_P(LostAck, RetryLeavesOneRowCountedAsAResend) {
  testing_pc::AckLosingRelay relay(recv.port(), GetParam());
  ASSERT_TRUE(relay.started());
  modem.reset();
  // At 38400 bit/s the card waits 4 s for each answer, three times.
  ASSERT_NO_FATAL_FAILURE(StartModem(relay.port(), "38400"));
  TmuxSession tmux(CardCommand(""));
  ASSERT_TRUE(tmux.started());
  std::string failure;
  // Returns once the method choice's buttons are up, so Enter is taken.
  ASSERT_TRUE(testing_pc::TypeCompleteCard(tmux, &failure)) << failure;
  Key(tmux, "Enter");  // Send
  ASSERT_TRUE(tmux.WaitFor("outside line")) << tmux.Capture();
  Key(tmux, "Enter");

  ASSERT_TRUE(relay.WaitForLostAnswer(60000)) << relay.Problem() << tmux.Capture();
  ASSERT_TRUE(recv.WaitForLog("stored registration 1", 10000)) << recv.Log();
  if (GetParam() == testing_pc::AckLosingRelay::Loss::kHoldTheAnswer) Key(tmux, "Escape");
  // A dropped line shows only as the ACK's time-outs running out.
  ASSERT_TRUE(tmux.WaitFor("Transmission Problem!", 60000)) << tmux.Capture();
  ASSERT_TRUE(relay.WaitForCallsEnded(1, 30000)) << "the card hung up";

  Text(tmux, "r");  // Retry via modem
  ASSERT_TRUE(tmux.WaitFor("outside line", 30000)) << tmux.Capture();
  Key(tmux, "Enter");
  ASSERT_TRUE(tmux.WaitFor("Registration Successful!", 60000)) << tmux.Capture();
  Text(tmux, "c");
  ASSERT_TRUE(tmux.WaitFor("card-exit=0")) << tmux.Capture();
  ASSERT_TRUE(recv.WaitForLog("re-sent registration 1", 10000)) << recv.Log();
  EXPECT_EQ(relay.Problem(), "");

  testing_pc::Rows rows = testing_pc::ReadRows(recv.dbPath());
  ASSERT_EQ(rows.values.size(), 1u) << "one card, one row";
  EXPECT_EQ(rows.Get(0, "resendCount"), "1");
  EXPECT_NE(rows.Get(0, "lastResentAt"), "<null>");
  EXPECT_EQ(Field(Export(), "firstName"), "John");
  EXPECT_NE(TempDir::ReadBytes(dir.File("PLOVCARD.INI")).find("counts=1 1 0\r\n"),
            std::string::npos)
      << "sent once in the card's own count";
}

INSTANTIATE_TEST_SUITE_P(ModemRegistration, LostAck,
                         ::testing::Values(testing_pc::AckLosingRelay::Loss::kDropTheLine,
                                           testing_pc::AckLosingRelay::Loss::kHoldTheAnswer),
                         [](const auto& test) {
                           return test.param == testing_pc::AckLosingRelay::Loss::kDropTheLine
                                      ? "LineDropped"
                                      : "EscapePressed";
                         });

}  // namespace
