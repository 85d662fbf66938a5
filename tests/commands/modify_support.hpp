// Test support for the commands that cut objects into pieces: the handles a
// scripted call made, and a drawing session that reads entities back by kind.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/handle.hpp"
#include "draw_support.hpp"

namespace kavrel::engine::test {

// The handles of a scripted call's {"handles": [...]} result.
inline std::vector<doc::Handle> handles_of(const std::expected<JsonValue, EngineError>& r) {
  std::vector<doc::Handle> out;
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  if (!r) return out;
  for (const auto& v : *r->find("handles")->if_array()) out.push_back(*doc::Handle::parse_hex(*v.if_string()));
  return out;
}

struct PieceSession : DrawSession {
  template <class T>
  const T& as(doc::Handle h) const {
    return *drawing().entity(h)->kind.get_if<T>();
  }
  // {"handle": "<hex>"<rest>}, `rest` starting with a comma when not empty.
  static std::string with(doc::Handle h, std::string_view rest) {
    return "{\"handle\": \"" + h.hex() + "\"" + std::string(rest) + "}";
  }
};

}  // namespace kavrel::engine::test
