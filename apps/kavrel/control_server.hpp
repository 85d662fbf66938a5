// The control channel's transport: a listener on 127.0.0.1, one thread per
// connection reading JSON request lines, handing each request to the UI
// thread and writing its reply line. Only connections from this user's own
// processes are served; a first line that looks like HTTP closes the
// connection before anything runs; lines and connections are capped, and
// idle connections and clients that do not read their replies are closed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/control/request.hpp"

namespace kavrel::app {

struct ControlLimits {
  std::size_t max_line = 16 * 1024 * 1024;
  std::size_t max_connections = 16;
  std::chrono::milliseconds reply_wait{60'000};
  // A connection that sends nothing for this long is closed, so clients
  // left open cannot take every place (waiting for a reply is not idle).
  std::chrono::milliseconds idle{30'000};
  // A reply the client does not take within this time ends its connection:
  // a client that never reads would otherwise hold its place and its reply
  // (a picture, a whole drawing's inspection) for as long as it stays.
  std::chrono::milliseconds send_wait{30'000};
};

class ControlServer {
 public:
  // Binds 127.0.0.1:port and starts accepting. `wake` asks the UI thread
  // for a frame; it may be called from any thread. On a bind failure the
  // error is logged and the server serves nothing.
  static std::unique_ptr<ControlServer> start(std::uint16_t port, std::function<void()> wake,
                                              ControlLimits limits = {});
  ~ControlServer();

  // The requests for the UI thread (also when the bind failed).
  std::shared_ptr<ui::control::RequestQueue> queue() const { return queue_; }
  // The port actually bound (0 when the bind failed).
  std::uint16_t bound_port() const noexcept { return bound_port_; }
  // Stops accepting, ends every connection and joins every thread.
  void stop();

 private:
  ControlServer() = default;
  void accept_loop();
  void serve(int fd);

  std::shared_ptr<ui::control::RequestQueue> queue_ = std::make_shared<ui::control::RequestQueue>();
  std::function<void()> wake_;
  ControlLimits limits_;
  int listen_fd_ = -1;
  std::uint16_t bound_port_ = 0;
  std::thread accept_thread_;
  std::mutex mutex_;  // guards the fields below
  struct Connection {
    int fd;
    std::thread thread;
    bool done = false;
  };
  std::vector<std::unique_ptr<Connection>> connections_;
  bool stopping_ = false;
};

// True when the first line of a connection is an HTTP request line or header
// line (a browser page or another HTTP client reaching the port), which is
// never served.
bool looks_like_http(std::string_view line);

// The uid owning the TCP connection from 127.0.0.1:`peer_port` to
// 127.0.0.1:`local_port`, read from the kernel's socket table.
std::optional<unsigned> loopback_peer_uid(std::uint16_t peer_port, std::uint16_t local_port);

}  // namespace kavrel::app
