#include "support/browser_session.h"

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdlib>

#include "support/raw_http.h"
#include "support/wait_until.h"

namespace testing_pc {

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

// The text of a JSON string value after key in text ("" when absent); the
// values read here hold no escapes.
std::string StringAfter(const std::string& text, const std::string& key, size_t from = 0) {
  size_t at = text.find("\"" + key + "\"", from);
  if (at == std::string::npos) return {};
  size_t open = text.find('"', text.find(':', at) + 1);
  size_t close = text.find('"', open + 1);
  return open == std::string::npos || close == std::string::npos
             ? std::string()
             : text.substr(open + 1, close - open - 1);
}

}  // namespace

struct BrowserSession::Channel {
  asio::io_context io;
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
  if (!browser_.WaitUntilReady([&] { return !ReadFileText(portFile).empty(); }, 20000)) return;
  auto port = static_cast<uint16_t>(std::atoi(ReadFileText(portFile).c_str()));
  std::string target;
  WaitUntil(
      [&] {
        RawAnswer list = RawRequest(port,
                                    "GET /json/list HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Connection: close\r\n\r\n");
        size_t page = list.body.find("\"type\": \"page\"");
        if (page == std::string::npos) return false;
        size_t start = list.body.rfind('{', page);
        target = StringAfter(list.body, "webSocketDebuggerUrl", start);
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
  timeval limit{10, 0};
  setsockopt(channel_->socket.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit,
             sizeof limit);
  channel_->socket.handshake("127.0.0.1:" + std::to_string(port), target.substr(path), ec);
  ready_ = !ec;
}

BrowserSession::~BrowserSession() {
  channel_.reset();
  browser_.Stop();
}

std::string BrowserSession::Evaluate(const std::string& expression) {
  if (!ready_) return {};
  int id = nextId_++;
  std::string quoted;
  for (char c : expression) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  std::string request = "{\"id\":" + std::to_string(id) +
                        ",\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"" + quoted +
                        "\",\"returnByValue\":true}}";
  boost::system::error_code ec;
  channel_->socket.write(asio::buffer(request), ec);
  if (ec) return {};
  const std::string answerStart = "{\"id\":" + std::to_string(id) + ",";
  for (int i = 0; i < 100; ++i) {
    boost::beast::flat_buffer buffer;
    channel_->socket.read(buffer, ec);
    if (ec) return {};
    std::string message = boost::beast::buffers_to_string(buffer.data());
    if (message.rfind(answerStart, 0) != 0) continue;
    size_t value = message.find("\"value\":");
    if (value == std::string::npos) return "null";
    size_t begin = value + 8;
    size_t end = message[begin] == '"' ? message.find('"', begin + 1) + 1
                                       : message.find_first_of(",}", begin);
    return message.substr(begin, end - begin);
  }
  return {};
}

}  // namespace testing_pc
