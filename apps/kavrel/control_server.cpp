// The control channel's listener and connection threads.
#include "control_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "logging.hpp"

namespace kavrel::app {

namespace {

constexpr std::string_view kTarget = "kavrel::control_server";

enum class Sent : std::uint8_t { All, Gone, NotRead };

// Writes the whole reply within `wait`; NotRead when the client did not take
// it in time (the socket's buffer stayed full).
Sent write_all(int fd, std::string_view bytes, std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + wait;
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Sent::Gone;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return Sent::NotRead;
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, INT32_MAX)));
    if (ready < 0 && errno != EINTR) return Sent::Gone;
  }
  return Sent::All;
}

// Reads lines of any length up to a cap; the last unterminated text counts
// as a line at the end of the stream.
class LineReader {
 public:
  LineReader(int fd, std::size_t cap, std::chrono::milliseconds idle) : fd_(fd), cap_(cap), idle_(idle) {}
  enum class Status : std::uint8_t { Line, End, TooLong, Idle, Error };
  Status next(std::string& line) {
    for (;;) {
      const std::size_t nl = buffer_.find('\n', scanned_);
      if (nl != std::string::npos) {
        if (nl > cap_) return Status::TooLong;
        line.assign(buffer_, 0, nl);
        buffer_.erase(0, nl + 1);
        scanned_ = 0;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return Status::Line;
      }
      scanned_ = buffer_.size();
      if (buffer_.size() > cap_) return Status::TooLong;
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(idle_.count(), 0, INT32_MAX)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Status::Error;
      if (ready == 0) return Status::Idle;
      char chunk[8192];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::Error;
      if (n == 0) {
        if (buffer_.empty()) return Status::End;
        if (buffer_.size() > cap_) return Status::TooLong;
        line = std::move(buffer_);
        buffer_.clear();
        scanned_ = 0;
        return Status::Line;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::size_t cap_;
  std::chrono::milliseconds idle_;
  std::string buffer_;
  std::size_t scanned_ = 0;
};

}  // namespace

bool looks_like_http(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // A header line ("Host: ...", "Origin: ..."): a token, then a colon. No
  // JSON text starts that way.
  const auto token_char = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  };
  const std::size_t token = static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), token_char) - line.begin());
  if (token > 0 && token < line.size() && line[token] == ':') return true;
  for (std::string_view verb : {"GET ", "POST ", "PUT ", "HEAD ", "DELETE ", "OPTIONS ", "PATCH ", "CONNECT ",
                                "TRACE "}) {
    if (line.starts_with(verb)) return true;
  }
  return line.find(" HTTP/1.") != std::string_view::npos || line.find(" HTTP/2") != std::string_view::npos;
}

std::optional<unsigned> loopback_peer_uid(std::uint16_t peer_port, std::uint16_t local_port) {
  // Each row: "sl local_address rem_address st ... uid ...", addresses as
  // little-endian hex "0100007F:1F90". The peer's own row has its port as
  // the local one.
  std::ifstream table("/proc/net/tcp");
  if (!table) return std::nullopt;
  char want_local[32];
  char want_remote[32];
  std::snprintf(want_local, sizeof want_local, "0100007F:%04X", static_cast<unsigned>(peer_port));
  std::snprintf(want_remote, sizeof want_remote, "0100007F:%04X", static_cast<unsigned>(local_port));
  std::string row;
  std::getline(table, row);  // header
  while (std::getline(table, row)) {
    std::istringstream in(row);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned uid = 0;
    if (!(in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (local == want_local && remote == want_remote) return uid;
  }
  return std::nullopt;
}

std::unique_ptr<ControlServer> ControlServer::start(std::uint16_t port, std::function<void()> wake,
                                                    ControlLimits limits) {
  std::unique_ptr<ControlServer> server(new ControlServer());
  server->wake_ = std::move(wake);
  server->limits_ = limits;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    log_error(kTarget, "control server failed to bind 127.0.0.1:{}: {}", port, std::strerror(errno));
    if (fd >= 0) ::close(fd);
    server->queue_->close();
    return server;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  server->listen_fd_ = fd;
  server->bound_port_ = ntohs(addr.sin_port);
  log_info(kTarget, "control server listening on 127.0.0.1:{}", port);
  // Clients started with port 0 learn the port the system chose here.
  if (port != server->bound_port_) log_info(kTarget, "control server bound 127.0.0.1:{}", server->bound_port_);
  server->accept_thread_ = std::thread([s = server.get()] { s->accept_loop(); });
  return server;
}

ControlServer::~ControlServer() { stop(); }

void ControlServer::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !accept_thread_.joinable() && connections_.empty()) return;
    stopping_ = true;
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
    for (auto& c : connections_) ::shutdown(c->fd, SHUT_RDWR);
  }
  // Waiting connections see their requests dropped and end.
  queue_->close();
  if (accept_thread_.joinable()) accept_thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  std::vector<std::unique_ptr<Connection>> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(connections_);
  }
  for (auto& c : all) {
    if (c->thread.joinable()) c->thread.join();
  }
}

void ControlServer::accept_loop() {
  logging::set_thread_name("control-accept");
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) {
      if (errno == EINVAL || errno == EBADF) return;  // the listener is gone
      continue;
    }
    // Finished connections give their places back.
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) {
      if (!c->done) return false;
      c->thread.join();
      return true;
    });
    const auto uid = loopback_peer_uid(ntohs(peer.sin_port), bound_port_);
    if (!uid) {
      log_warn(kTarget, "control connection closed: the user behind it could not be checked");
      ::close(fd);
      continue;
    }
    if (*uid != ::geteuid()) {
      log_warn(kTarget, "control connection from another user (uid {}) closed", *uid);
      ::close(fd);
      continue;
    }
    if (connections_.size() >= limits_.max_connections) {
      log_warn(kTarget, "control connection refused: {} connections are open", connections_.size());
      ::close(fd);
      continue;
    }
    auto conn = std::make_unique<Connection>();
    conn->fd = fd;
    Connection* c = conn.get();
    conn->thread = std::thread([this, c] {
      serve(c->fd);
      std::lock_guard done_lock(mutex_);
      ::close(c->fd);
      c->fd = -1;
      c->done = true;
    });
    connections_.push_back(std::move(conn));
  }
}

void ControlServer::serve(int fd) {
  LineReader reader(fd, limits_.max_line, limits_.idle);
  const auto send_reply = [&](std::string_view text) {
    const Sent sent = write_all(fd, text, limits_.send_wait);
    if (sent == Sent::NotRead) {
      log_warn(kTarget, "control connection closed: its reply was not read within {} ms", limits_.send_wait.count());
    }
    return sent == Sent::All;
  };
  bool first = true;
  std::string line;
  for (;;) {
    const LineReader::Status status = reader.next(line);
    if (status == LineReader::Status::TooLong) {
      log_warn(kTarget, "control request longer than {} bytes; connection closed", limits_.max_line);
      return;
    }
    if (status == LineReader::Status::Idle) {
      log_info(kTarget, "control connection closed: nothing received for {} ms", limits_.idle.count());
      return;
    }
    if (status != LineReader::Status::Line) return;
    if (!is_valid_utf8(line)) return;
    if (trim_white_space(line).empty()) continue;
    if (first && looks_like_http(line)) {
      log_warn(kTarget, "control connection speaking HTTP closed");
      return;
    }
    first = false;
    auto parsed = parse_json(line);
    if (!parsed) {
      const JsonValue bad = JsonObject{{"error", "bad JSON: " + parsed.error().what()}, {"ok", false}};
      if (!send_reply(to_json(bad) + "\n")) return;
      continue;
    }
    JsonValue id = nullptr;
    std::string method;
    JsonValue params = JsonObject{};
    if (const JsonObject* o = parsed->if_object()) {
      if (const JsonValue* v = o->find("id")) id = *v;
      if (const JsonValue* v = o->find("method"); v && v->is_string()) method = *v->if_string();
      if (const JsonValue* v = o->find("params")) params = *v;
    }
    auto [request, pending] = ui::control::make_request(std::move(method), std::move(params));
    if (!queue_->push(std::move(request))) return;
    if (wake_) wake_();
    JsonValue reply = pending.wait(limits_.reply_wait);
    if (JsonObject* o = reply.if_object()) o->set("id", std::move(id));
    if (!send_reply(to_json(reply) + "\n")) return;
  }
}

}  // namespace kavrel::app
