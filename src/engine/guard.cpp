// Texts of faults caught at the command guard.
#include "engine/guard.hpp"

namespace kavrel::engine::guard {

std::string message(std::exception_ptr fault) {
  if (!fault) return "panic";
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s != nullptr ? std::string(s) : std::string("panic");
  } catch (...) {
    return "panic";
  }
}

}  // namespace kavrel::engine::guard
