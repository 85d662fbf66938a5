// Readable test output for tags.
#pragma once

#include <ostream>

#include "dxf/tag.hpp"

namespace kavrel::dxf {

inline void PrintTo(const Tag& t, std::ostream* os) {
  // Indexed by the number behind kind(), so these names must stand in the same order as the
  // enumerators of Value::Kind.
  static constexpr const char* kKinds[] = {"Text", "Real", "Int", "Bool", "Binary"};
  *os << t.code << '/' << kKinds[static_cast<int>(t.value.kind())] << ':' << t.str();
}

inline void PrintTo(const DxfError& e, std::ostream* os) { *os << e.display(); }

}  // namespace kavrel::dxf
