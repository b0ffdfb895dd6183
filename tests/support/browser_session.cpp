/*
 * Starts headless Chromium with a temporary profile on the given URL and finds the page's DevTools
 * WebSocket through the debugging port's HTTP target list. It then keeps that socket open.
 * Evaluate sends Runtime.evaluate calls over it and matches the answers by id. Any failed step in
 * the constructor leaves ready() false, and Evaluate then returns "".
 */
#include "support/browser_session.h"

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/raw_http.h"
#include "support/wait_until.h"

namespace testing_pc {

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

}  // namespace

struct BrowserSession::Channel {
  asio::io_context io;
  // io is declared first so it is built before the socket that takes it.
  websocket::stream<asio::ip::tcp::socket> socket{io};
};

BrowserSession::BrowserSession(const std::string& url) {
  std::vector<std::string> args = {"/usr/bin/chromium",
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-extensions",
                                   "--disable-background-networking",
                                   "--remote-debugging-port=0",
                                   "--user-data-dir=" + dir_.File("profile"),
                                   url};
  ChildOptions options;
  options.stdoutPath = dir_.File("out");
  options.stderrPath = dir_.File("log");
  browser_ = ChildProcess(args, options);
  // Chromium writes the port it took in its profile.
  std::string portFile = dir_.File("profile") + "/DevToolsActivePort";
  // Gives up if the browser exits or 20 seconds pass without the file.
  if (!browser_.WaitUntilReady([&] { return !ReadFileText(portFile).empty(); }, 20000)) return;
  // atoi stops at the first non-digit, so only the port on the file's first line is taken.
  auto port = static_cast<uint16_t>(std::atoi(ReadFileText(portFile).c_str()));
  std::string target;
  // The request repeats until a page target appears. If none does, target stays empty and the
  // /devtools/ check below returns.
  WaitUntil(
      [&] {
        RawAnswer list = RawRequest(port,
                                    "GET /json/list HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Connection: close\r\n\r\n");
        auto targets = nlohmann::json::parse(list.body, nullptr, false);
        if (!targets.is_array()) return false;
        for (const auto& one : targets) {
          if (one.is_object() && one.value("type", "") == "page") {
            target = one.value("webSocketDebuggerUrl", "");
            break;
          }
        }
        return !target.empty();
      },
      20000);
  size_t path = target.find("/devtools/");
  if (path == std::string::npos) return;
  channel_ = std::make_unique<Channel>();
  boost::system::error_code ec;
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  channel_->socket.next_layer().connect(endpoint, ec);
  if (ec) return;
  // A 10-second receive timeout makes a read in Evaluate fail instead of blocking on a silent
  // browser.
  timeval limit{10, 0};
  setsockopt(channel_->socket.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit,
             sizeof limit);
  // The handshake path is the part of the target URL from /devtools/ on.
  channel_->socket.handshake("127.0.0.1:" + std::to_string(port), target.substr(path), ec);
  ready_ = !ec;
}

BrowserSession::~BrowserSession() {
  // The socket is closed before the browser gets SIGTERM and is waited for.
  channel_.reset();
  browser_.Stop();
}

std::string BrowserSession::Evaluate(const std::string& expression) {
  if (!ready_) return {};
  int id = nextId_++;
  nlohmann::json call = {{"id", id},
                         {"method", "Runtime.evaluate"},
                         {"params", {{"expression", expression}, {"returnByValue", true}}}};
  std::string request = call.dump();
  boost::system::error_code ec;
  channel_->socket.write(asio::buffer(request), ec);
  if (ec) return {};
  static const nlohmann::json::json_pointer kValue("/result/result/value");
  // Events and answers to other calls come on the same socket. Messages without this id are
  // skipped, up to 100 of them.
  for (int i = 0; i < 100; ++i) {
    boost::beast::flat_buffer buffer;
    channel_->socket.read(buffer, ec);
    if (ec) return {};
    auto answer =
        nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
    if (!answer.is_object() || answer.value("id", -1) != id) continue;
    // dump keeps the JSON form, so a string comes back quoted. A result with no value gives
    // "null".
    return answer.contains(kValue) ? answer[kValue].dump() : "null";
  }
  return {};
}

}  // namespace testing_pc
