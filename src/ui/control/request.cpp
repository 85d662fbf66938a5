// The hand-over of control requests between threads.
#include "ui/control/request.hpp"

namespace kavrel::ui::control {

// Passes a request from a connection thread to the UI thread and brings its answer back.
// make_request builds two halves that share a reply slot and an atomic state; the ControlRequest
// half travels through the mutex-guarded RequestQueue, while PendingReply blocks in wait.
// Whichever side first moves the state out of Waiting, take or a wait that gives up, decides
// whether the request runs.
ControlRequest::ControlRequest(std::string method, JsonValue params, std::shared_ptr<ReplySlot> reply,
                               std::shared_ptr<std::atomic<std::uint8_t>> state)
    : method_(std::move(method)), params_(std::move(params)), reply_(std::move(reply)), state_(std::move(state)) {}

ControlRequest::~ControlRequest() {
  if (!reply_) return;  // moved from
  std::lock_guard lock(reply_->mutex);
  if (!reply_->value) {
    reply_->closed = true;
    reply_->ready.notify_all();
  }
}

// One compare-and-swap from Waiting, so take and a wait that gives up cannot both succeed; a
// second take also gives false.
bool ControlRequest::take() {
  std::uint8_t expected = static_cast<std::uint8_t>(RequestState::Waiting);
  return state_->compare_exchange_strong(expected, static_cast<std::uint8_t>(RequestState::Taken));
}

void ControlRequest::reply(JsonValue value) {
  std::lock_guard lock(reply_->mutex);
  if (reply_->value || reply_->closed) return;
  reply_->value = std::move(value);
  reply_->ready.notify_all();
}

namespace {

JsonValue timeout(std::string_view status) {
  return JsonObject{{"error", "timeout"}, {"ok", false}, {"status", std::string(status)}};
}

}  // namespace

JsonValue PendingReply::wait(std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(reply_->mutex);
    reply_->ready.wait_for(lock, limit, [&] { return reply_->value.has_value() || reply_->closed; });
    if (reply_->value) return std::move(*reply_->value);
  }
  // A slot closed while the state is still Waiting, as RequestQueue::close leaves it, also gets
  // here and answers "not-run" without using up the limit.
  std::uint8_t expected = static_cast<std::uint8_t>(RequestState::Waiting);
  if (state_->compare_exchange_strong(expected, static_cast<std::uint8_t>(RequestState::Abandoned))) {
    return timeout("not-run");
  }
  // The UI thread took the request; its reply may have landed after the first check released the
  // lock, so look once more.
  std::lock_guard lock(reply_->mutex);
  if (reply_->value) return std::move(*reply_->value);
  return timeout("may-have-run");
}

std::pair<ControlRequest, PendingReply> make_request(std::string method, JsonValue params) {
  auto slot = std::make_shared<ReplySlot>();
  auto state = std::make_shared<std::atomic<std::uint8_t>>(static_cast<std::uint8_t>(RequestState::Waiting));
  return {ControlRequest(std::move(method), std::move(params), slot, state), PendingReply(slot, state)};
}

bool RequestQueue::push(ControlRequest request) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(request));
  return true;
}

std::optional<ControlRequest> RequestQueue::try_pop() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  ControlRequest r = std::move(queue_.front());
  queue_.pop_front();
  return r;
}

void RequestQueue::close() {
  // Declared outside the locked block so the requests are destroyed after mutex_ is released;
  // their destructors lock the reply slots.
  std::deque<ControlRequest> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  // The dropped requests close their reply slots as they go.
}

bool RequestQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace kavrel::ui::control
