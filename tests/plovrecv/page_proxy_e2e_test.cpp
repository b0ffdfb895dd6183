// The page behind the nginx site the package ships, on loopback: nginx takes
// TLS, the page takes its token, the cookie is Secure, and login tries are
// counted against the client's address nginx passes on.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/dashboard_process.h"
#include "support/plov_caller.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

// A loopback port nobody listens on just now.
uint16_t FreePort() {
  posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(PageBehindProxy, TheShippedNginxSiteCarriesTheLoginAndTheCookieIsSecure) {
  if (access("/usr/sbin/nginx", X_OK) != 0) GTEST_SKIP() << "nginx is not installed";
  testing_pc::TempDir dir;
  const std::string secret = "proxy-test-token-0123456789";
  testing_pc::TempDir::WriteBytes(dir.File("token"), secret + "\n");
  ::chmod(dir.File("token").c_str(), 0600);
  testing_pc::RecvProcess recv;
  ASSERT_TRUE(recv.started());
  testing_pc::DashboardProcess page(
      recv.dbPath(), {"--http-token-file", dir.File("token"), "--http-behind-proxy"});
  ASSERT_NE(page.port(), 0) << page.Log();

  std::string cert = dir.File("cert.pem");
  std::string key = dir.File("key.pem");
  ASSERT_TRUE(testing_pc::MakeSelfSignedCertificate(cert, key));
  uint16_t proxyPort = FreePort();
  ASSERT_NE(proxyPort, 0);
  std::string site =
      testing_pc::ReadFileText(PLOV_SOURCE_DIR "/packaging/nginx-plovrecv-page.conf");
  Replace(site, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(proxyPort) + " ssl;");
  Replace(site, "proxy_pass http://127.0.0.1:6480;",
          "proxy_pass http://127.0.0.1:" + std::to_string(page.port()) + ";");
  Replace(site, "/etc/ssl/certs/page.example.com.pem", cert);
  Replace(site, "/etc/ssl/private/page.example.com.key", key);
  testing_pc::TempDir::WriteBytes(dir.File("site.conf"), site);
  std::string d = dir.path();
  testing_pc::TempDir::WriteBytes(
      dir.File("nginx.conf"),
      "daemon off;\nworker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d +
          "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
          "  client_body_temp_path " +
          d + "/body;\n  proxy_temp_path " + d +
          "/proxy;\n"
          "  include " +
          d + "/site.conf;\n}\n");
  testing_pc::ChildOptions quiet;
  quiet.stderrPath = dir.File("nginx.out");
  testing_pc::ChildProcess nginx(
      {"/usr/sbin/nginx", "-e", d + "/error.log", "-p", d, "-c", d + "/nginx.conf"}, quiet);
  ASSERT_TRUE(
      nginx.WaitUntilReady([&] { return testing_pc::ConnectFrom(proxyPort).valid(); }, 10000))
      << testing_pc::ReadFileText(d + "/error.log");

  auto login = [&](const std::string& token, const std::string& claimed = "10.9.9.9") {
    std::string body = "token=" + token;
    return testing_pc::TlsRequest(proxyPort,
                                  "POST /login HTTP/1.1\r\nHost: page.example.com\r\nContent-Type: "
                                  "application/x-www-form-urlencoded\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\nX-Real-IP: " + claimed +
                                      "\r\n"
                                      "Connection: close\r\n\r\n" +
                                      body);
  };
  testing_pc::RawAnswer in = login(secret);
  ASSERT_EQ(in.status, 303) << in.head << testing_pc::ReadFileText(d + "/error.log") << page.Log();
  std::string cookie = testing_pc::HeaderValue(in, "Set-Cookie");
  EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
  testing_pc::RawAnswer stats = testing_pc::TlsRequest(
      proxyPort, "GET /api/stats HTTP/1.1\r\nHost: page.example.com\r\nCookie: " +
                     cookie.substr(0, cookie.find(';')) + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(stats.status, 200);
  EXPECT_NE(stats.body.find("\"total\":0"), std::string::npos) << stats.body;
  EXPECT_EQ(testing_pc::TlsRequest(proxyPort,
                                   "GET /api/stats HTTP/1.1\r\nHost: x\r\n"
                                   "Connection: close\r\n\r\n")
                .status,
            401);
  // A client's own X-Real-IP is replaced by nginx: tries that each claim
  // another address still count against the one they come from.
  int refused = 0;
  for (int i = 0; i < 20; ++i) {
    refused += login("wrong", "10.9.9." + std::to_string(i)).status == 429 ? 1 : 0;
  }
  EXPECT_GE(refused, 5);
  EXPECT_TRUE(
      testing_pc::Register(recv.port(), testing_pc::CardFile(std::vector<std::string>(28, "x"))));
}

}  // namespace
