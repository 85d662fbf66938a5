// Faults inside command machines: a broken assumption in a machine must end
// that command, not the program. Machines state their assumptions with
// KAVREL_CHECK and index with checked_at; both throw a Fault, which the
// command guard catches and turns into an internal error of the command. A
// Fault never crosses the guard.
#pragma once

#include <cstddef>
#include <exception>
#include <iterator>
#include <string>

namespace kavrel::engine {

class Fault : public std::exception {
 public:
  explicit Fault(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Throws a Fault with the message.
[[noreturn]] void fault(std::string message);

// Throws "index out of bounds: the len is {len} but the index is {index}".
[[noreturn]] void fault_index(std::size_t len, std::size_t index);

// Element i of a sequence (vector, array, span, string), or a Fault when it
// has none.
template <class C>
decltype(auto) checked_at(C& items, std::size_t i) {
  const std::size_t len = std::size(items);
  if (i >= len) fault_index(len, i);
  return items[i];
}

}  // namespace kavrel::engine

// Throws a Fault with `message` when `cond` is false.
#define KAVREL_CHECK(cond, message) \
  ((cond) ? static_cast<void>(0) : ::kavrel::engine::fault(message))
