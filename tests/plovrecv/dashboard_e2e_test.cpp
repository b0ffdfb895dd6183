// The publisher's page over a small fixed set of cards, stored through the
// real receiver: the JSON's counts, paging, search and escaping, the page's
// privacy rules, and the page in a real headless browser.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "plovrecv/store/registration_reader.h"
#include "support/browser_session.h"
#include "support/dashboard_process.h"
#include "support/plov_caller.h"
#include "support/postgres_server.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

using testing_pc::CardFile;
using testing_pc::DashboardProcess;
using testing_pc::RecvProcess;
using testing_pc::Register;

constexpr int kCards = 60;
constexpr int kKinds = 5;
const std::string kHostileName = "<script>alert(1)</script>";

std::string Pad(std::string s, size_t width) {
  s.resize(std::max(s.size(), width), ' ');
  return s;
}

// Five kinds of buyer; card i is of kind i % 5, so each kind has 12 cards.
struct Kind {
  const char* sex;
  const char* age;
  const char* online;
  const char* gameTypes;
  const char* platforms;
  const char* state;
  const char* country;
  const char* windows;
  const char* cpu;
  const char* memory;
};
const Kind kKindTable[kKinds] = {
    {"Male  ", "34", "Compuserve", "X X            ", "X                   ", "IL", "USA", "Yes",
     "80486", "8"},
    {"Female", "17", "America Online", " X             ", "           X        ", "CA", "USA",
     "No ", "80386", "4"},
    {"  ", "  ", "", "               ", "                    ", "  ", "Canada", "   ", "80586",
     "16"},
    {"Male  ", "55", "Internet", "         X     ", "                 X  ", "TX", "USA", "Yes",
     "80486", "64"},
    {"Female", "8 ", "None", "XXXXXXXXXX     ", "XXXXXXXXXXXXXXXXXX  ", "NY", "USA", "No ",
     "Unknown", "1"},
};

std::vector<std::string> FixtureCard(int i) {
  const Kind& k = kKindTable[i % kKinds];
  // The newest card carries a name that is markup.
  std::string first = i == kCards - 1 ? kHostileName : "Card" + std::to_string(i);
  return {"SKYRIFT",
          Pad(first, 21),
          Pad("Smith", 21),
          Pad("12 Elm St", 21),
          Pad("", 21),
          Pad("Springfield", 21),
          k.state,
          Pad("6270" + std::to_string(i % kKinds), 10),
          Pad(k.country, 21),
          Pad("2175550123", 15),
          k.age,
          k.sex,
          k.online,
          "user" + std::to_string(i),
          "example.com",
          "121226  ",
          Pad(k.cpu, 7),
          Pad(k.memory, 4),
          "SVGA    ",
          Pad("Sound Blaster", 21),
          k.windows,
          "No ",
          "Yes",
          "No ",
          "540 ",
          k.gameTypes,
          ">3",
          k.platforms};
}

// "label":count pairs of one chart's first series in /api/stats.
std::map<std::string, long> ChartCounts(const std::string& json, const std::string& key) {
  std::map<std::string, long> counts;
  auto stats = nlohmann::json::parse(json, nullptr, false);
  if (!stats.is_object() || !stats.contains("survey")) return counts;
  for (const auto& chart : stats["survey"]) {
    if (chart.value("key", "") != key || chart["series"].empty()) continue;
    const auto& labels = chart["labels"];
    const auto& values = chart["series"][0]["counts"];
    for (size_t i = 0; i < labels.size() && i < values.size(); ++i) {
      counts[labels[i].get<std::string>()] = values[i].get<long>();
    }
  }
  return counts;
}

// The number of registrations in a list answer.
size_t count(const std::string& body) {
  auto page = nlohmann::json::parse(body, nullptr, false);
  return page.is_object() && page.contains("registrations") ? page["registrations"].size() : 0;
}

class DashboardTest : public ::testing::Test {
 protected:
  // One receiver with its page beside it, filled once for the whole suite.
  static void SetUpTestSuite() {
    recv_ = std::make_unique<RecvProcess>(std::vector<std::string>{"--http", "127.0.0.1:0"});
    ASSERT_TRUE(recv_->started());
    for (int i = 0; i < kCards; ++i) {
      ASSERT_TRUE(Register(recv_->port(), CardFile(FixtureCard(i)), i % 2 ? 512 : 2048,
                           "0580" + std::to_string(i % kKinds)));
    }
    // The first card once more, as after a lost acknowledgement: a re-send.
    ASSERT_TRUE(Register(recv_->port(), CardFile(FixtureCard(0)), 512, "05800"));
    ASSERT_TRUE(recv_->WaitForLog("page on http://127.0.0.1:", 10000));
    std::string log = recv_->Log();
    size_t at = log.find("page on http://127.0.0.1:") + 25;
    pagePort_ = static_cast<uint16_t>(std::atoi(log.c_str() + at));
  }
  static void TearDownTestSuite() {
    if (recv_) {
      EXPECT_EQ(recv_->Stop(), 0) << recv_->Log();
    }
    recv_.reset();
  }

  static httplib::Result Get(const std::string& path, uint16_t port = 0) {
    httplib::Client client("127.0.0.1", port != 0 ? port : pagePort_);
    client.set_read_timeout(10, 0);
    return client.Get(path.c_str());
  }

  static std::unique_ptr<RecvProcess> recv_;
  static uint16_t pagePort_;
};
std::unique_ptr<RecvProcess> DashboardTest::recv_;
uint16_t DashboardTest::pagePort_ = 0;

TEST_F(DashboardTest, StatsCountEveryChoiceOfTheForms) {
  auto result = Get("/api/stats");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200);
  const std::string& json = result->body;
  EXPECT_NE(json.find("\"total\":60,\"today\":60,\"resends\":1"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"protocolType\":2,\"blockSize\":512,\"count\":30}"), std::string::npos);
  EXPECT_NE(json.find("{\"protocolType\":2,\"blockSize\":2048,\"count\":30}"), std::string::npos);
  // 90 days, today last with every card.
  EXPECT_EQ(
      nlohmann::json::parse(json, nullptr, false).value("days", nlohmann::json::array()).size(),
      90u);
  EXPECT_NE(json.find("\"count\":60}],\"ways\""), std::string::npos);

  struct Case {
    const char* chart;
    std::map<std::string, long> expected;
  };
  const Case cases[] = {
      {"gameTypes",
       {{"Action", 24},
        {"Strategy", 24},
        {"Adventure", 24},
        {"Role-Playing", 12},
        {"Shooter", 12},
        {"Sports", 12},
        {"Simulation", 12},
        {"Fighting", 12},
        {"Fantasy", 12},
        {"Other", 24}}},
      {"platforms", {{"3DO", 24}, {"Macintosh", 24}, {"Other", 24}, {"SNES", 12}, {"CDTV", 12}}},
      {"onlineService",
       {{"Compuserve", 12},
        {"America Online", 12},
        {"Not given", 12},
        {"Internet", 12},
        {"None", 12}}},
      {"age",
       {{"Under 13", 12},
        {"13-17", 12},
        {"18-24", 0},
        {"25-34", 12},
        {"35-44", 0},
        {"45-54", 0},
        {"55 and over", 12},
        {"Not given", 12}}},
      {"sex", {{"Male", 24}, {"Female", 24}, {"Not given", 12}}},
      {"cpu", {{"80486", 24}, {"80386", 12}, {"80586", 12}, {"Unknown", 12}}},
      {"memory",
       {{"1-4 MB", 24},
        {"5-8 MB", 12},
        {"9-16 MB", 12},
        {"17-32 MB", 0},
        {"More than 32 MB", 12},
        {"Not given", 0}}},
      {"videoCard", {{"SVGA", 60}}},
      {"soundCard", {{"Sound Blaster", 60}}},
      {"equipment", {{"Windows", 24}, {"Modem", 0}, {"CD-ROM drive", 60}, {"Joystick", 0}}},
      {"region", {{"IL", 12}, {"CA", 12}, {"Canada", 12}, {"TX", 12}, {"NY", 12}}},
  };
  for (const auto& c : cases) {
    auto counts = ChartCounts(json, c.chart);
    for (const auto& [label, count] : c.expected) {
      EXPECT_EQ(counts[label], count) << c.chart << " " << label;
    }
  }
}

TEST_F(DashboardTest, ListsLatestFirstFiftyAPageAndSearches) {
  auto first = Get("/api/registrations");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  EXPECT_EQ(first->body.rfind("{\"page\":1,\"perPage\":50,\"more\":true,", 0), 0u) << first->body;
  EXPECT_NE(first->body.find("\"registrations\":[{\"id\":60,"), std::string::npos);
  auto second = Get("/api/registrations?page=2");
  ASSERT_TRUE(second);
  EXPECT_NE(second->body.find("\"more\":false"), std::string::npos);
  EXPECT_NE(second->body.find("{\"id\":10,"), std::string::npos);
  EXPECT_EQ(second->body.find("{\"id\":11,"), std::string::npos);

  struct Case {
    const char* query;
    size_t matches;
  };
  const Case cases[] = {
      {"card1", 11},             // Card1, Card10 ... Card19, in any case
      {"CARD1%20SMITH", 1},      // first and last name together
      {"user7@example", 1},      // e-mail
      {"62703", 12},             // ZIP
      {"05804", 12},             // customer code
      {"%25", 0},                // a LIKE wildcard is only itself
      {"_", 0},                  //
      {"%5C", 0},                // and so is the escape character
      {"x%27%29%3B%20DROP", 0},  // quotes are data
  };
  for (const auto& c : cases) {
    auto result = Get(std::string("/api/registrations?q=") + c.query);
    ASSERT_TRUE(result) << c.query;
    EXPECT_EQ(result->status, 200) << c.query;
    EXPECT_EQ(count(result->body), c.matches) << c.query << ": " << result->body;
  }
  auto since = Get("/api/registrations?since=2999-01-01");
  ASSERT_TRUE(since);
  EXPECT_EQ(count(since->body), 0u);
  for (const char* bad :
       {"/api/registrations?page=x", "/api/registrations?page=0", "/api/registrations?since=now()",
        "/api/registrations?q=%ff", "/api/registrations?q=a%00"}) {
    auto result = Get(bad);
    ASSERT_TRUE(result) << bad;
    EXPECT_EQ(result->status, 400) << bad;
  }
}

TEST_F(DashboardTest, CardInFullIsTrimmedReadableAndEscaped) {
  auto card = Get("/api/registrations/60");
  ASSERT_TRUE(card);
  ASSERT_EQ(card->status, 200);
  const std::string& json = card->body;
  EXPECT_EQ(json.find('<'), std::string::npos) << json;
  EXPECT_NE(json.find("\"firstName\":\"\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"lastName\":\"Smith\""), std::string::npos);
  EXPECT_NE(json.find("\"phoneDisplay\":\"(217) 555-0123\""), std::string::npos);
  EXPECT_NE(json.find("\"purchaseDateIso\":\"2026-12-12\""), std::string::npos);
  EXPECT_NE(json.find("\"gameTypeNames\":[\"Action\",\"Strategy\",\"Adventure\""),
            std::string::npos);
  // The marks keep their positions.
  EXPECT_NE(json.find("\"gameTypes\":\"XXXXXXXXXX     \""), std::string::npos);

  auto raw = Get("/api/registrations/60/raw");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->body, CardFile(FixtureCard(kCards - 1)));
  EXPECT_EQ(raw->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_NE(raw->get_header_value("Content-Disposition").find("attachment"), std::string::npos);

  for (const char* missing : {"/api/registrations/61", "/api/registrations/99999999999999999999"}) {
    auto result = Get(missing);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404) << missing;
  }
}

TEST_F(DashboardTest, EveryAnswerForbidsInlineScriptsAndSniffing) {
  for (const char* path : {"/", "/app.js", "/api/stats", "/api/registrations/1", "/metrics"}) {
    auto result = Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 200) << path;
    std::string csp = result->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << path;
    EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << path;
    EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff") << path;
  }
  auto page = Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body.find("<script>"), std::string::npos) << "no inline script";
}

TEST_F(DashboardTest, MetricsCountTheReceiversCalls) {
  auto result = Get("/metrics");
  ASSERT_TRUE(result);
  const std::string& text = result->body;
  EXPECT_NE(text.find("\nplovrecv_registrations 60\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nplovrecv_registrations_resent 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nplovrecv_calls_total 61\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nplovrecv_stored_total 60\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nplovrecv_resends_total 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("plovrecv_store_seconds_count 61\n"), std::string::npos) << text;
  EXPECT_NE(text.find("plovrecv_store_seconds_bucket{le=\"+Inf\"} 61\n"), std::string::npos);
}

TEST_F(DashboardTest, ReadsTheDatabaseOnly) {
  httplib::Client client("127.0.0.1", pagePort_);
  for (const char* path : {"/api/registrations", "/api/registrations/1"}) {
    auto post = client.Post(path, "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_NE(post->status, 200) << path;
    auto del = client.Delete(path);
    ASSERT_TRUE(del);
    EXPECT_NE(del->status, 200) << path;
  }
  // The page's own connections refuse any change.
  std::string error;
  auto connection = plovrecv::RegistrationReader::Open(recv_->dbPath(), error);
  ASSERT_TRUE(connection) << error;
  for (const char* write : {"DELETE FROM registrations", "UPDATE registrations SET \"age\" = '1'",
                            "CREATE TABLE t(x INTEGER)"}) {
    EXPECT_FALSE(connection->Query(
        write, {}, [](const plovrecv::QueryRow&) { return true; }, error))
        << write;
  }

  DashboardProcess page(recv_->dbPath());
  ASSERT_NE(page.port(), 0) << page.Log();
  auto stats = Get("/api/stats", page.port());
  ASSERT_TRUE(stats);
  EXPECT_NE(stats->body.find("\"total\":60,"), std::string::npos);
  // Without --listen there are no receiver counters to show.
  auto metrics = Get("/metrics", page.port());
  ASSERT_TRUE(metrics);
  EXPECT_NE(metrics->body.find("plovrecv_registrations 60"), std::string::npos);
  EXPECT_EQ(metrics->body.find("plovrecv_calls_total"), std::string::npos);
}

TEST_F(DashboardTest, ATokenGuardsThePageAndAnyOtherAddressNeedsOne) {
  DashboardProcess open(recv_->dbPath(), {"--http", "0.0.0.0:0"});
  EXPECT_EQ(open.port(), 0);
  EXPECT_EQ(open.WaitForExit(10000), 1);
  EXPECT_NE(open.Log().find("--http-token-file"), std::string::npos) << open.Log();

  testing_pc::TempDir dir;
  const std::string secret = "s3cret-token-for-the-page-0123";
  testing_pc::TempDir::WriteBytes(dir.File("token"), secret + "\n");
  testing_pc::TempDir::WriteBytes(dir.File("short"), "abc\n");
  DashboardProcess tooShort(recv_->dbPath(), {"--http-token-file", dir.File("short")});
  EXPECT_EQ(tooShort.WaitForExit(10000), 1);

  // Off loopback the token alone is not enough: TLS, or a proxy that gives it.
  DashboardProcess clear(recv_->dbPath(),
                         {"--http", "0.0.0.0:0", "--http-token-file", dir.File("token")});
  EXPECT_EQ(clear.WaitForExit(10000), 1);
  DashboardProcess guarded(recv_->dbPath(), {"--http", "0.0.0.0:0", "--http-token-file",
                                             dir.File("token"), "--http-behind-proxy"});
  ASSERT_NE(guarded.port(), 0) << guarded.Log();
  httplib::Client client("127.0.0.1", guarded.port());
  struct Case {
    const char* path;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"/api/stats", {}, 401},
      {"/api/stats", {{"Authorization", "Bearer wrong-token-of-some-length"}}, 401},
      {"/api/stats", {{"Authorization", "Bearer " + secret.substr(0, 10)}}, 401},
      {"/api/stats", {{"Authorization", "Bearer " + secret}}, 200},
      {"/metrics", {}, 401},
      {"/api/registrations/1/raw", {}, 401},
      {"/", {}, 401},  // the login form
      {"/app.js", {}, 200},
  };
  for (const auto& c : cases) {
    auto result = client.Get(c.path, c.headers);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->status, c.status) << c.path;
    if (c.status == 401) {
      EXPECT_EQ(result->body.find("Smith"), std::string::npos) << c.path;
    }
  }

  // The login form trades the token for an HttpOnly, SameSite=Strict cookie.
  auto wrong = client.Post("/login", "token=nope", "application/x-www-form-urlencoded");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
  auto login = client.Post("/login", "token=" + secret, "application/x-www-form-urlencoded");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 303);
  std::string cookie = login->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find(secret), std::string::npos) << "the cookie is not the token";
  auto withCookie = client.Get("/api/stats", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  ASSERT_TRUE(withCookie);
  EXPECT_EQ(withCookie->status, 200);
  EXPECT_EQ(guarded.Log().find(secret), std::string::npos) << "no token in the log";
}

// The same cards in PostgreSQL give the same answers: one set of queries
// serves both engines.
TEST_F(DashboardTest, PostgresGivesTheSameAnswers) {
  testing_pc::PostgresServer pg;
  ASSERT_TRUE(pg.started()) << pg.error();
  {
    RecvProcess recv({"--db", pg.Uri()});
    ASSERT_TRUE(recv.started()) << recv.Log();
    for (int i = 0; i < kCards; ++i) {
      ASSERT_TRUE(Register(recv.port(), CardFile(FixtureCard(i)), i % 2 ? 512 : 2048,
                           "0580" + std::to_string(i % kKinds)));
    }
    ASSERT_TRUE(Register(recv.port(), CardFile(FixtureCard(0)), 512, "05800"));
    EXPECT_EQ(recv.Stop(), 0) << recv.Log();
  }
  DashboardProcess page(pg.Uri());
  ASSERT_NE(page.port(), 0) << page.Log();
  auto sqlite = Get("/api/stats");
  auto postgres = Get("/api/stats", page.port());
  ASSERT_TRUE(sqlite && postgres);
  EXPECT_EQ(postgres->body, sqlite->body);
  for (const char* query : {"", "?page=2", "?q=card1", "?q=CARD1%20SMITH", "?q=user7@example",
                            "?q=62703", "?q=%25", "?q=_", "?since=2999-01-01"}) {
    auto a = Get(std::string("/api/registrations") + query);
    auto b = Get(std::string("/api/registrations") + query, page.port());
    ASSERT_TRUE(a && b) << query;
    EXPECT_EQ(b->status, 200) << query << ": " << b->body;
    EXPECT_EQ(count(b->body), count(a->body)) << query << ": " << b->body;
  }
  auto notText = Get("/api/registrations?q=%ff", page.port());
  ASSERT_TRUE(notText);
  EXPECT_EQ(notText->status, 400) << "not a database failure";
  auto card = Get("/api/registrations/60", page.port());
  ASSERT_TRUE(card);
  EXPECT_NE(card->body.find("\"firstName\":\"\\u003cscript\\u003ealert(1)"), std::string::npos)
      << card->body;
  EXPECT_NE(card->body.find("\"resendCount\":0"), std::string::npos);
  auto raw = Get("/api/registrations/60/raw", page.port());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->body, CardFile(FixtureCard(kCards - 1)));
  std::string error;
  auto connection = plovrecv::RegistrationReader::Open(pg.Uri(), error);
  ASSERT_TRUE(connection) << error;
  EXPECT_FALSE(connection->Query(
      "DELETE FROM registrations", {}, [](const plovrecv::QueryRow&) { return true; }, error));
  auto first = Get("/api/registrations/1", page.port());
  ASSERT_TRUE(first);
  EXPECT_NE(first->body.find("\"resendCount\":1"), std::string::npos) << first->body;
}

// The page in headless Chromium: it loads without errors, draws every chart
// and shows the name that is markup as text.
TEST_F(DashboardTest, BrowserDrawsEveryChartAndShowsMarkupAsText) {
  if (!testing_pc::HaveChromium()) GTEST_SKIP() << "chromium is not installed";
  DashboardProcess page(recv_->dbPath());
  ASSERT_NE(page.port(), 0) << page.Log();
  std::string base = "http://127.0.0.1:" + std::to_string(page.port());
  testing_pc::TempDir dir;
  std::string shot = dir.File("page.png");
  testing_pc::BrowserRun overview;
  testing_pc::BrowserRun card;
  testing_pc::BrowserRun screenshot;
  {
    // The three runs wait mostly on virtual time: let them overlap.
    // A page that updates itself keeps a stream open, and a virtual-time run
    // waits for the network to be quiet: these pages stay as loaded.
    std::thread a([&] { overview = testing_pc::RunChromium(base + "/?live=0", {"--dump-dom"}); });
    std::thread b(
        [&] { card = testing_pc::RunChromium(base + "/card.html?id=60", {"--dump-dom"}); });
    std::thread c([&] {
      screenshot = testing_pc::RunChromium(
          base + "/?live=0",
          {"--screenshot=" + shot, "--window-size=1200,900", "--hide-scrollbars"});
    });
    a.join();
    b.join();
    c.join();
  }
  for (const auto* run : {&overview, &card}) {
    EXPECT_EQ(run->status, 0) << run->log;
    EXPECT_NE(run->output.find("data-ready=\"1\""), std::string::npos) << run->output;
    EXPECT_EQ(run->output.find("data-script-error"), std::string::npos) << run->output;
    // The name is text in the page, never an element.
    EXPECT_NE(run->output.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(run->output.find("<script>alert"), std::string::npos);
    // No console message and no refused resource (the content policy).
    EXPECT_EQ(run->log.find(":CONSOLE("), std::string::npos) << run->log;
    EXPECT_EQ(run->log.find("Refused to"), std::string::npos) << run->log;
  }
  EXPECT_NE(overview.output.find("data-charts-expected=\"12\""), std::string::npos);
  EXPECT_NE(overview.output.find("data-charts-drawn=\"12\""), std::string::npos);
  EXPECT_NE(card.output.find("(217) 555-0123"), std::string::npos);
  EXPECT_NE(card.output.find("2026-12-12"), std::string::npos);
  std::string png = testing_pc::TempDir::ReadBytes(shot);
  EXPECT_GT(png.size(), 10000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// The page updates itself: a card stored while it is open shows in the
// overview, the survey and the list without a reload; a page whose stream is
// refused (every place taken) still shows everything.
TEST(DashboardLive, AStoredCardShowsWithoutAReloadAndARefusedStreamLeavesThePageWorking) {
  if (!testing_pc::HaveChromium()) GTEST_SKIP() << "chromium is not installed";
  RecvProcess recv({"--http", "127.0.0.1:0"});
  ASSERT_TRUE(recv.started());
  ASSERT_TRUE(Register(recv.port(), CardFile(FixtureCard(0)), 512, "05800"));
  ASSERT_TRUE(recv.WaitForLog("page on http://127.0.0.1:", 10000));
  std::string log = recv.Log();
  auto pagePort =
      static_cast<uint16_t>(std::atoi(log.c_str() + log.find("page on http://127.0.0.1:") + 25));
  const std::string url = "http://127.0.0.1:" + std::to_string(pagePort) + "/";
  auto waitFor = [](testing_pc::BrowserSession& page, const std::string& expression,
                    const std::string& value, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string last;
    while (std::chrono::steady_clock::now() < until) {
      last = page.Evaluate(expression);
      if (last == value) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
  };
  const std::string total = "document.getElementById('total').textContent";
  const std::string listed =
      "document.querySelector('#list tbody').textContent.includes('Card1 Smith')";
  const std::string sexCount =
      "Chart.getChart('chart-sex').data.datasets[0].data.reduce((a, b) => a + b, 0)";
  {
    testing_pc::BrowserSession page(url);
    ASSERT_TRUE(page.ready());
    ASSERT_EQ(waitFor(page, "document.documentElement.dataset.live", "\"on\"", 20000), "\"on\"");
    EXPECT_EQ(page.Evaluate(total), "\"1\"");
    EXPECT_EQ(page.Evaluate(listed), "false");
    auto stored = std::chrono::steady_clock::now();
    ASSERT_TRUE(Register(recv.port(), CardFile(FixtureCard(1)), 512, "05801"));
    EXPECT_EQ(waitFor(page, total, "\"2\"", 10000), "\"2\"");
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stored).count();
    EXPECT_LT(seconds, 4.0) << "generously over the 2 s it is meant to take";
    EXPECT_EQ(waitFor(page, listed, "true", 2000), "true");
    EXPECT_EQ(waitFor(page, sexCount, "2", 2000), "2");
    EXPECT_EQ(page.Evaluate("document.documentElement.dataset.chartsDrawn"), "\"12\"");
  }
  // Every place for a stream taken, from addresses of their own.
  auto streamsOpen = [&](const std::string& count) {
    return testing_pc::WaitUntil(
        [&] {
          return testing_pc::RawGet(pagePort, "/metrics")
                     .body.find("plovrecv_page_streams " + count + "\n") != std::string::npos;
        },
        10000, 100);
  };
  ASSERT_TRUE(streamsOpen("0")) << "the browser's stream ends with it";
  std::vector<posix::UniqueFd> streams;
  for (int i = 0; i < 64; ++i) {
    streams.push_back(testing_pc::ConnectFrom(pagePort, "127.0.0." + std::to_string(2 + i / 16)));
    std::string request =
        "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(pagePort) + "\r\n\r\n";
    ::send(streams.back().get(), request.data(), request.size(), MSG_NOSIGNAL);
  }
  ASSERT_TRUE(streamsOpen("64"));
  testing_pc::BrowserSession refused(url);
  ASSERT_TRUE(refused.ready());
  EXPECT_EQ(waitFor(refused, "document.documentElement.dataset.live", "\"off\"", 20000), "\"off\"");
  EXPECT_EQ(refused.Evaluate(total), "\"2\"");
  EXPECT_EQ(refused.Evaluate("document.documentElement.dataset.ready"), "\"1\"");
}

}  // namespace
