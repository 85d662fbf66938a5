// The control channel's transport against a real loopback socket, with a
// stand-in UI thread that answers every request with its method and params.
#include "control_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/json.hpp"

namespace kavrel::app {
namespace {
namespace KAVREL_UNITY_ID {

struct Channel {
  explicit Channel(ControlLimits limits = {}) {
    server = ControlServer::start(0, [] {}, limits);
    ui = std::thread([this] {
      while (!stop) {
        auto q = server->queue();
        while (auto r = q->try_pop()) {
          if (!r->take()) continue;
          if (r->method() == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(300));
          r->reply(JsonObject{{"id", "replaced"}, {"method", r->method()}, {"ok", true}, {"params", r->params()}});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~Channel() {
    stop = true;
    ui.join();
    server->stop();
  }
  int connect() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server->bound_port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }
  std::unique_ptr<ControlServer> server;
  std::atomic<bool> stop{false};
  std::thread ui;
};

void send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One reply line, or "" when the connection ended first.
std::string read_line(int fd, std::string& buffer) {
  for (;;) {
    const std::size_t nl = buffer.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return line;
    }
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return "";
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

TEST(ControlServer, WireFormat) {
  Channel ch;
  ASSERT_NE(ch.server->bound_port(), 0);
  const int fd = ch.connect();
  std::string buf;
  // Blank lines get no reply; two requests in one packet come back in order;
  // CR LF ends a line; the id comes back whatever its type, replacing any.
  send_text(fd, "\n   \n{\"id\": {\"a\": [1]}, \"method\": \"m1\"}\r\n{\"method\": \"m2\", \"params\": [1]}\n");
  EXPECT_EQ(read_line(fd, buf), R"({"id":{"a":[1]},"method":"m1","ok":true,"params":{}})");
  EXPECT_EQ(read_line(fd, buf), R"({"id":null,"method":"m2","ok":true,"params":[1]})");
  // Not JSON: the reader's message and no id; the connection stays usable.
  send_text(fd, "{\"id\": 1,\n");
  const std::string bad = read_line(fd, buf);
  EXPECT_TRUE(bad.starts_with(R"({"error":"bad JSON: )")) << bad;
  EXPECT_EQ(bad.find("\"id\""), std::string::npos) << bad;
  // A value that is not an object: empty method, id null.
  send_text(fd, "[1, 2]\n");
  EXPECT_EQ(read_line(fd, buf), R"({"id":null,"method":"","ok":true,"params":{}})");
  // A long line is read whole.
  const std::string big(100'000, 'x');
  send_text(fd, R"({"id": 3, "method": ")" + big + "\"}\n");
  EXPECT_EQ(read_line(fd, buf).size(), std::string(R"({"id":3,"method":"","ok":true,"params":{}})").size() + big.size());
  // Bytes that are not UTF-8 end the connection without a reply.
  send_text(fd, "{\"method\": \"\xff\"}\n");
  EXPECT_EQ(read_line(fd, buf), "");
  ::close(fd);
}

TEST(ControlServer, RefusesWhatIsNotAControlClient) {
  ControlLimits limits;
  limits.max_line = 1000;
  limits.max_connections = 2;
  Channel ch(limits);
  std::string buf;
  // A browser reaching the port: closed before anything runs.
  int fd = ch.connect();
  send_text(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(read_line(fd, buf), "");
  ::close(fd);
  // A first line that is a header line: the request after it never runs.
  fd = ch.connect();
  send_text(fd, "Content-Type: text/plain\r\n{\"method\": \"a\"}\n");
  EXPECT_EQ(read_line(fd, buf), "");
  ::close(fd);
  // A line over the cap ends the connection.
  fd = ch.connect();
  send_text(fd, std::string(2000, ' ') + "{}\n");
  EXPECT_EQ(read_line(fd, buf), "");
  ::close(fd);
  // Two connections at most.
  const int a = ch.connect();
  const int b = ch.connect();
  send_text(a, "{\"method\": \"a\"}\n");
  send_text(b, "{\"method\": \"b\"}\n");
  EXPECT_NE(read_line(a, buf), "");
  EXPECT_NE(read_line(b, buf), "");
  const int c = ch.connect();
  send_text(c, "{\"method\": \"c\"}\n");
  EXPECT_EQ(read_line(c, buf), "");
  for (int f : {a, b, c}) ::close(f);
}

TEST(ControlServer, OurOwnConnectionsAreOurs) {
  Channel ch;
  const int fd = ch.connect();
  sockaddr_in local{};
  socklen_t len = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
  EXPECT_EQ(loopback_peer_uid(ntohs(local.sin_port), ch.server->bound_port()), ::geteuid());
  EXPECT_EQ(loopback_peer_uid(1, 2), std::nullopt);
  ::close(fd);
}

TEST(ControlServer, TimeOutAndStop) {
  ControlLimits limits;
  limits.reply_wait = std::chrono::milliseconds(100);
  Channel ch(limits);
  const int fd = ch.connect();
  std::string buf;
  send_text(fd, "{\"id\": 9, \"method\": \"slow\"}\n");
  // Taken in time or not (the stand-in polls), the reply is the time-out.
  const std::string reply = read_line(fd, buf);
  EXPECT_TRUE(reply == R"({"error":"timeout","id":9,"ok":false,"status":"may-have-run"})" ||
              reply == R"({"error":"timeout","id":9,"ok":false,"status":"not-run"})")
      << reply;
  // A connection left open does not keep the server from stopping.
  ch.server->stop();
  EXPECT_EQ(read_line(fd, buf), "");
  ::close(fd);
}

// Connections that send nothing are closed after the idle time and give
// their places to others; one that keeps sending, or waits for a slow
// reply, stays.
TEST(ControlServer, IdleConnectionsAreClosed) {
  ControlLimits limits;
  limits.max_connections = 2;
  limits.idle = std::chrono::milliseconds(300);
  Channel ch(limits);
  std::string buf;
  const int quiet = ch.connect();
  const int busy = ch.connect();
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    send_text(busy, "{\"method\": \"tick\"}\n");
    EXPECT_NE(read_line(busy, buf), "");
  }
  // The quiet one was closed (read_line sees the end, not the 10 s time-out).
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(read_line(quiet, buf), "");
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  // Its place is free: a third client is served.
  const int third = ch.connect();
  send_text(third, "{\"method\": \"third\"}\n");
  EXPECT_NE(read_line(third, buf), "");
  // A reply that takes longer than the idle time is still delivered.
  send_text(busy, "{\"method\": \"slow\"}\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  send_text(third, "{\"method\": \"slow\"}\n");
  EXPECT_NE(read_line(busy, buf), "");
  EXPECT_NE(read_line(third, buf), "");
  for (int f : {quiet, busy, third}) ::close(f);
}

// A client that asks for a large reply and never reads it is closed once the
// reply has waited the send time, so it holds neither its place nor the
// reply; the next client is served.
TEST(ControlServer, ClientsThatNeverReadGiveTheirPlaceBack) {
  ControlLimits limits;
  limits.max_connections = 1;
  limits.send_wait = std::chrono::milliseconds(300);
  Channel ch(limits);
  std::string buf;
  const int deaf = ch.connect();
  // The stand-in echoes the params: far more than the socket buffers hold.
  send_text(deaf, R"({"method": "big", "params": ")" + std::string(8 << 20, 'x') + "\"}\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const int next = ch.connect();
  send_text(next, "{\"method\": \"next\"}\n");
  EXPECT_EQ(read_line(next, buf), R"({"id":null,"method":"next","ok":true,"params":{}})");
  for (int f : {deaf, next}) ::close(f);
}

TEST(ControlServer, BindFailureLeavesAQueueThatNeverFills) {
  Channel first;
  auto second = ControlServer::start(first.server->bound_port(), [] {});
  EXPECT_EQ(second->bound_port(), 0);
  EXPECT_TRUE(second->queue()->closed());
}

TEST(ControlServer, HttpLines) {
  for (const char* line : {"GET / HTTP/1.1", "POST /x HTTP/1.0", "OPTIONS * HTTP/1.1", "PRI * HTTP/2.0"}) {
    EXPECT_TRUE(looks_like_http(line)) << line;
  }
  // Header lines too, whichever comes first.
  for (const char* line : {"Host: 127.0.0.1", "Origin:http://example.org", "  content-length: 12", "X-Custom_1: a"}) {
    EXPECT_TRUE(looks_like_http(line)) << line;
  }
  for (const char* line : {R"({"method": "GET "})", "{}", "GETX", R"("Host": 1)", ":x", "[1, 2]"}) {
    EXPECT_FALSE(looks_like_http(line)) << line;
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::app
