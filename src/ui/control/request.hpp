// A control request on its way from a connection thread to the UI thread,
// and the connection's side waiting for the reply. Exactly one of the two
// sides decides whether the request runs: the UI thread by taking it, or the
// connection by giving up on it first.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"

namespace kavrel::ui::control {

enum class RequestState : std::uint8_t { Waiting = 0, Taken = 1, Abandoned = 2 };

// Carries one reply value; closed without one when the request is dropped.
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<JsonValue> value;
  bool closed = false;
};

class ControlRequest {
 public:
  ControlRequest(std::string method, JsonValue params, std::shared_ptr<ReplySlot> reply,
                 std::shared_ptr<std::atomic<std::uint8_t>> state);
  ControlRequest(ControlRequest&&) noexcept = default;
  ControlRequest& operator=(ControlRequest&&) noexcept = default;
  // A request dropped without a reply closes its slot, so the waiting side
  // stops waiting.
  ~ControlRequest();

  const std::string& method() const noexcept { return method_; }
  const JsonValue& params() const noexcept { return params_; }
  // Claims the request for the UI thread; false when it was abandoned.
  bool take();
  // Sends the reply (once).
  void reply(JsonValue value);

 private:
  std::string method_;
  JsonValue params_;
  std::shared_ptr<ReplySlot> reply_;
  std::shared_ptr<std::atomic<std::uint8_t>> state_;
};

class PendingReply {
 public:
  PendingReply(std::shared_ptr<ReplySlot> reply, std::shared_ptr<std::atomic<std::uint8_t>> state)
      : reply_(std::move(reply)), state_(std::move(state)) {}
  // The reply, or the time-out reply: "not-run" when the UI thread never took
  // the request (it never will), "may-have-run" when it had.
  JsonValue wait(std::chrono::milliseconds limit);

 private:
  std::shared_ptr<ReplySlot> reply_;
  std::shared_ptr<std::atomic<std::uint8_t>> state_;
};

// A fresh request and its waiting side.
std::pair<ControlRequest, PendingReply> make_request(std::string method, JsonValue params);

// The queue from the connection threads to the UI thread.
class RequestQueue {
 public:
  // False when the queue is closed (the request is dropped).
  bool push(ControlRequest request);
  std::optional<ControlRequest> try_pop();
  // Refuses new requests and drops the queued ones.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<ControlRequest> queue_;
  bool closed_ = false;
};

}  // namespace kavrel::ui::control
