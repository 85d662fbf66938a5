// Raising faults of command machines.
#include "engine/fault.hpp"

namespace kavrel::engine {

void fault(std::string message) { throw Fault(std::move(message)); }

void fault_index(std::size_t len, std::size_t index) {
  fault("index out of bounds: the len is " + std::to_string(len) + " but the index is " + std::to_string(index));
}

}  // namespace kavrel::engine
