// The page under attack, on loopback: each attack is bounded (its answer,
// the time it takes, the receiver's memory) and, while it lasts, a normal
// request to the page and a PLOV call to the receiver still get through.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/dashboard_process.h"
#include "support/plov_caller.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"

namespace {

using testing_pc::DashboardProcess;
using testing_pc::RawAnswer;
using testing_pc::RawGet;
using testing_pc::RawRequest;

const std::string kSecret = "attack-test-token-0123456789";

// Floods one connection with what comes after head, as fast as the page
// reads it, until the page answers or 100 MB are sent. Returns the answer
// (status 0 when none came) and the bytes the page let in.
// What a flood gets back: the page's answer, or a connection the page ended
// while the flood was still being sent (its answer then may be lost with the
// reset that the unread rest of the flood causes).
struct FloodEnd {
  int status = 0;
  bool cut = false;
};

FloodEnd Flood(uint16_t port, const std::string& head, const std::string& unit, size_t& sent) {
  FloodEnd answer;
  posix::UniqueFd fd = testing_pc::ConnectFrom(port);
  sent = 0;
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += unit;
  std::string data;
  bool headSent = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && sent < 100u * 1024 * 1024) {
    pollfd p{fd.get(), static_cast<short>(POLLIN | POLLOUT), 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      ssize_t n;
      while ((n = ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        data.append(buffer, static_cast<size_t>(n));
      }
      answer.cut = data.empty();
      break;
    }
    const std::string& out = headSent ? chunk : head;
    ssize_t n = ::send(fd.get(), out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN) {
      answer.cut = true;
      char buffer[4096];
      while ((n = ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
        data.append(buffer, static_cast<size_t>(n));
      break;
    }
    if (n < 0) continue;
    sent += static_cast<size_t>(n);
    headSent = headSent || static_cast<size_t>(n) == head.size();
  }
  if (data.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(data.c_str() + 9);
  return answer;
}

class PageUnderAttack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recv_ = std::make_unique<testing_pc::RecvProcess>(
        std::vector<std::string>{"--http", "127.0.0.1:0"});
    ASSERT_TRUE(recv_->started());
    ASSERT_TRUE(recv_->WaitForLog("page on http://127.0.0.1:", 10000));
    std::string log = recv_->Log();
    pagePort_ =
        static_cast<uint16_t>(std::atoi(log.c_str() + log.find("page on http://127.0.0.1:") + 25));
  }
  static void TearDownTestSuite() {
    if (recv_) {
      EXPECT_EQ(recv_->Stop(), 0) << recv_->Log();
    }
    recv_.reset();
  }

  static std::string Host() { return "Host: 127.0.0.1:" + std::to_string(pagePort_) + "\r\n"; }

  // A normal request answers at once and a card is stored.
  static void ExpectStillServing(const char* during) {
    RawAnswer normal = RawGet(pagePort_, "/api/stats");
    EXPECT_EQ(normal.status, 200) << during;
    EXPECT_LT(normal.seconds, 3.0) << during;
    EXPECT_TRUE(testing_pc::Register(
        recv_->port(),
        testing_pc::CardFile(testing_pc::SampleCardFields("Ada", "Lovelace", "ada"))))
        << during;
  }

  static std::unique_ptr<testing_pc::RecvProcess> recv_;
  static uint16_t pagePort_;
};
std::unique_ptr<testing_pc::RecvProcess> PageUnderAttack::recv_;
uint16_t PageUnderAttack::pagePort_ = 0;

TEST_F(PageUnderAttack, HeaderFloodIsCutAt8KiBOr64Lines) {
  auto lines = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "X-Line-" + std::to_string(i) + ": a\r\n";
    return text;
  };
  struct Case {
    const char* what;
    std::string headers;
    int status;
  };
  const Case cases[] = {
      {"64 lines in all", lines(61), 200},
      {"65 lines", lines(62), 431},
      {"a 9 KiB line", "X-Big: " + std::string(9000, 'a') + "\r\n", 431},
  };
  for (const auto& c : cases) {
    RawAnswer answer = RawRequest(pagePort_, "GET /api/stats HTTP/1.1\r\n" + Host() + c.headers +
                                                 "Connection: close\r\n\r\n");
    EXPECT_EQ(answer.status, c.status) << c.what;
  }

  long before = testing_pc::ResidentKiB(recv_->pid());
  std::vector<std::thread> flooders;
  std::vector<FloodEnd> answers(8);
  std::vector<size_t> sent(8);
  for (size_t i = 0; i < answers.size(); ++i) {
    flooders.emplace_back([&, i] {
      answers[i] =
          Flood(pagePort_, "GET / HTTP/1.1\r\n" + Host(), "X-Flood: aaaaaaaaaa\r\n", sent[i]);
    });
  }
  ExpectStillServing("header flood");
  for (auto& thread : flooders) thread.join();
  for (size_t i = 0; i < answers.size(); ++i) {
    // 431, unless the reset of the flood's unread rest overtook it.
    EXPECT_TRUE(answers[i].status == 431 || (answers[i].status == 0 && answers[i].cut))
        << i << ": " << answers[i].status;
    EXPECT_LT(sent[i], 16u * 1024 * 1024) << "the page stops reading";
  }
  EXPECT_LT(testing_pc::ResidentKiB(recv_->pid()) - before, 16 * 1024);
}

TEST_F(PageUnderAttack, ChunkFloodIsCutAt4KiB) {
  const std::string post =
      "POST /login HTTP/1.1\r\n" + Host() + "Content-Type: application/x-www-form-urlencoded\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"a small chunked form", post + "Transfer-Encoding: chunked\r\n\r\n7\r\ntoken=x\r\n0\r\n\r\n",
       401},
      {"a body declared 1 GB", post + "Content-Length: 1000000000\r\n\r\n", 413},
      {"5000 bytes in two chunks",
       post + "Transfer-Encoding: chunked\r\n\r\n9c4\r\n" + std::string(2500, 'a') + "\r\n9c4\r\n" +
           std::string(2500, 'a') + "\r\n0\r\n\r\n",
       413},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RawRequest(pagePort_, c.request).status, c.status) << c.what;

  long before = testing_pc::ResidentKiB(recv_->pid());
  size_t sent = 0;
  FloodEnd answer = Flood(pagePort_, post + "Transfer-Encoding: chunked\r\n\r\n",
                          "3e8\r\n" + std::string(1000, 'a') + "\r\n", sent);
  EXPECT_TRUE(answer.status == 413 || (answer.status == 0 && answer.cut)) << answer.status;
  EXPECT_LT(sent, 16u * 1024 * 1024);
  EXPECT_LT(testing_pc::ResidentKiB(recv_->pid()) - before, 16 * 1024);
  ExpectStillServing("chunk flood");
}

TEST_F(PageUnderAttack, SlowClientsCostASocketAndAreCutAtTheDeadline) {
  // 300 requests that never end, from ten addresses: more than the page's
  // connections, fewer than its limit per address.
  std::vector<posix::UniqueFd> slow;
  for (int i = 0; i < 300; ++i) {
    posix::UniqueFd fd =
        testing_pc::ConnectFrom(pagePort_, "127.0.0." + std::to_string(2 + i / 30));
    ASSERT_TRUE(fd.valid());
    std::string start = "GET /api/stats HTTP/1.1\r\n" + Host();
    ::send(fd.get(), start.data(), start.size(), MSG_NOSIGNAL);
    slow.push_back(std::move(fd));
  }
  // One address's crowd beyond its limit is closed at once.
  std::vector<posix::UniqueFd> crowd;
  for (int i = 0; i < 40; ++i) crowd.push_back(testing_pc::ConnectFrom(pagePort_, "127.0.0.99"));
  ExpectStillServing("300 slow clients");
  // A kept-alive connection left idle is closed after 5 s; the slow ones
  // (and the crowd) by their 10 s deadline.
  posix::UniqueFd idle = testing_pc::ConnectFrom(pagePort_);
  RawAnswer first =
      testing_pc::RawExchange(idle.get(), "GET /app.js HTTP/1.1\r\n" + Host() + "\r\n");
  EXPECT_EQ(first.status, 200);
  auto closedWithin = [](int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    return ::poll(&p, 1, ms) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
  };
  EXPECT_TRUE(closedWithin(idle.get(), 8000)) << "idle keep-alive";
  int open = 0;
  for (auto& fd : slow) open += closedWithin(fd.get(), 6000) ? 0 : 1;
  for (auto& fd : crowd) open += closedWithin(fd.get(), 1000) ? 0 : 1;
  EXPECT_EQ(open, 0);
  ExpectStillServing("after the slow clients");
}

TEST_F(PageUnderAttack, WithoutATokenOnlyItsOwnHostIsAnswered) {
  std::string port = std::to_string(pagePort_);
  struct Case {
    std::string host;  // the Host line, "" for none
    int status;
  };
  const Case cases[] = {
      {"Host: 127.0.0.1:" + port, 200},
      {"Host: localhost:" + port, 200},
      {"Host: LocalHost:" + port, 200},
      {"Host: attacker.example:" + port, 421},
      {"Host: 127.0.0.1", 421},
      {"Host: 127.0.0.1:1", 421},
      {"Host: [::1]:" + port, 421},  // the page is bound to 127.0.0.1
      {"", 403},
  };
  for (const auto& c : cases) {
    RawAnswer answer = RawRequest(pagePort_, "GET /api/registrations HTTP/1.0\r\n" + c.host +
                                                 (c.host.empty() ? "" : "\r\n") + "\r\n");
    EXPECT_EQ(answer.status, c.status) << c.host;
    if (c.status != 200) {
      EXPECT_EQ(answer.body.find("Lovelace"), std::string::npos);
    }
  }
  ExpectStillServing("after foreign hosts");
}

// A name's loopback is what it resolves to: a name made to look like
// 127.x that points at every address needs the token.
TEST_F(PageUnderAttack, LoopbackIsDecidedByTheBoundAddressNotTheName) {
  if (testing_pc::RunProgram({"/usr/bin/unshare", "-rm", "/bin/true"}, 10000).status != 0) {
    GTEST_SKIP() << "no user namespaces to give the page a hosts file of its own";
  }
  testing_pc::TempDir dir;
  std::string hosts = dir.File("hosts");
  testing_pc::TempDir::WriteBytes(
      hosts,
      "127.0.0.1 localhost\n::1 localhost\n0.0.0.0 127.0.0.1.trap.test\n"
      "127.0.0.1 mine.test\n");
  const std::vector<std::string> ownHosts = {"/usr/bin/unshare",
                                             "-rm",
                                             "/bin/sh",
                                             "-c",
                                             "mount --bind \"$0\" /etc/hosts && exec \"$@\"",
                                             hosts};
  DashboardProcess trap(recv_->dbPath(), {"--http", "127.0.0.1.trap.test:0"}, ownHosts);
  EXPECT_EQ(trap.WaitForExit(10000), 1) << trap.Log();
  EXPECT_NE(trap.Log().find("(0.0.0.0)"), std::string::npos) << trap.Log();
  EXPECT_NE(trap.Log().find("--http-token-file"), std::string::npos);

  DashboardProcess mine(recv_->dbPath(), {"--http", "mine.test:0"}, ownHosts);
  ASSERT_NE(mine.port(), 0) << mine.Log();
  EXPECT_EQ(RawGet(mine.port(), "/api/stats").status, 200);
  ExpectStillServing("beside the named pages");
}

TEST_F(PageUnderAttack, LoginTriesAreLimitedPerAddressAndCountedNotLogged) {
  testing_pc::TempDir dir;
  testing_pc::TempDir::WriteBytes(dir.File("token"), kSecret + "\n");
  ::chmod(dir.File("token").c_str(), 0600);
  DashboardProcess page(recv_->dbPath(), {"--http-token-file", dir.File("token")});
  ASSERT_NE(page.port(), 0) << page.Log();
  auto login = [&](const std::string& token, const std::string& from) {
    std::string body = "token=" + token;
    return RawRequest(page.port(),
                      "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                      "application/x-www-form-urlencoded\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                      10000, from)
        .status;
  };
  int wrong = 0;
  int refused = 0;
  for (int i = 0; i < 40; ++i) {
    int status = login("guess-" + std::to_string(i), "127.0.0.1");
    wrong += status == 401 ? 1 : 0;
    refused += status == 429 ? 1 : 0;
  }
  EXPECT_EQ(wrong + refused, 40);
  EXPECT_GE(wrong, 10) << "a small burst is let through";
  EXPECT_GE(refused, 20);
  EXPECT_EQ(login(kSecret, "127.0.0.1"), 429) << "even the right token waits";
  EXPECT_EQ(login(kSecret, "127.0.0.2"), 303) << "another address is not held up";
  EXPECT_EQ(page.Log().find("/login"), std::string::npos) << page.Log();
  EXPECT_EQ(page.Log().find("warning"), std::string::npos) << "the token file is private";
}

TEST_F(PageUnderAttack, BearerInAnyCaseAnd405WithAllow) {
  testing_pc::TempDir dir;
  testing_pc::TempDir::WriteBytes(dir.File("token"), kSecret + "\n");
  ::chmod(dir.File("token").c_str(), 0644);
  DashboardProcess page(recv_->dbPath(), {"--http-token-file", dir.File("token")});
  ASSERT_NE(page.port(), 0) << page.Log();
  std::string log = page.Log();
  size_t warning = log.find("warning: other users may read the token file");
  EXPECT_NE(warning, std::string::npos) << log;
  EXPECT_EQ(log.find("warning", warning + 1), std::string::npos) << "one line";

  struct Auth {
    std::string header;
    int status;
  };
  const Auth auths[] = {
      {"Bearer " + kSecret, 200}, {"bearer " + kSecret, 200}, {"BEARER  " + kSecret, 200},
      {"Basic " + kSecret, 401},  {"Bearer" + kSecret, 401},  {"Bearer " + kSecret + "x", 401},
  };
  for (const auto& a : auths) {
    EXPECT_EQ(RawGet(page.port(), "/api/stats", "Authorization: " + a.header + "\r\n").status,
              a.status)
        << a.header;
  }
  struct Method {
    const char* method;
    const char* path;
    int status;
    const char* allow;
  };
  const Method methods[] = {
      {"DELETE", "/api/registrations/1", 405, "GET, HEAD"},
      {"PUT", "/api/stats", 405, "GET, HEAD"},
      {"POST", "/metrics", 405, "GET, HEAD"},
      {"OPTIONS", "/login", 405, "GET, HEAD, POST"},
      {"HEAD", "/api/stats", 200, ""},
      {"DELETE", "/nowhere", 404, ""},
  };
  for (const auto& m : methods) {
    RawAnswer answer =
        RawRequest(page.port(), std::string(m.method) + " " + m.path +
                                    " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + kSecret +
                                    "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.status, m.status) << m.method << " " << m.path;
    EXPECT_EQ(testing_pc::HeaderValue(answer, "Allow"), m.allow) << m.method << " " << m.path;
  }
}

TEST_F(PageUnderAttack, OffLoopbackThePageNeedsTlsAndItsCookieIsSecure) {
  testing_pc::TempDir dir;
  std::string cert = dir.File("cert.pem");
  std::string key = dir.File("key.pem");
  ASSERT_TRUE(testing_pc::MakeSelfSignedCertificate(cert, key));
  testing_pc::TempDir::WriteBytes(dir.File("token"), kSecret + "\n");
  ::chmod(dir.File("token").c_str(), 0600);
  const std::vector<std::string> everywhere = {"--http", "0.0.0.0:0", "--http-token-file",
                                               dir.File("token")};

  DashboardProcess clear(recv_->dbPath(), everywhere);
  EXPECT_EQ(clear.WaitForExit(10000), 1);
  EXPECT_NE(clear.Log().find("--http-tls-cert"), std::string::npos) << clear.Log();

  std::vector<std::string> withTls = everywhere;
  withTls.insert(withTls.end(), {"--http-tls-cert", cert, "--http-tls-key", key});
  DashboardProcess page(recv_->dbPath(), withTls);
  ASSERT_NE(page.port(), 0) << page.Log();
  EXPECT_NE(page.Log().find("page on https://0.0.0.0:"), std::string::npos) << page.Log();
  std::string body = "token=" + kSecret;
  RawAnswer login = testing_pc::TlsRequest(
      page.port(),
      "POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  EXPECT_EQ(login.status, 303);
  EXPECT_NE(testing_pc::HeaderValue(login, "Set-Cookie").find("; Secure"), std::string::npos)
      << login.head;
  RawAnswer stats = testing_pc::TlsRequest(page.port(),
                                           "GET /api/stats HTTP/1.1\r\nHost: x\r\n"
                                           "Authorization: Bearer " +
                                               kSecret + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(stats.status, 200);
  EXPECT_EQ(RawGet(page.port(), "/api/stats").status, 0) << "no answer in clear";
  ExpectStillServing("beside the TLS page");
}

}  // namespace
