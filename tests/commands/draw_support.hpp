// Test support for the drawing commands: a session with one new drawing,
// scripted calls from JSON text, typed lines and a look at what was added.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::test {

struct DrawSession {
  Session s;

  DrawSession() { (void)s.new_drawing(/*metric=*/false); }

  // The scripted call of a command with parameters given as JSON text.
  std::expected<JsonValue, EngineError> call(std::string_view id, std::string_view params) {
    auto v = parse_json(params);
    EXPECT_TRUE(v.has_value()) << params;
    return s.execute(id, v ? *v : JsonValue(nullptr));
  }
  // The error text of a refused call ("" when it succeeded).
  std::string refusal(std::string_view id, std::string_view params) {
    auto r = call(id, params);
    return r ? std::string() : r.error().display();
  }
  // Typed lines, one command-line entry each; stops at the first error.
  void type(std::initializer_list<std::string_view> lines) {
    for (const auto line : lines) {
      auto r = s.cmdline(line);
      ASSERT_TRUE(r.has_value()) << line << ": " << r.error().display();
    }
  }

  const doc::Drawing& drawing() const { return *s.drawing(); }
  std::vector<doc::EntityRef> entities() const {
    std::vector<doc::EntityRef> out;
    for (const auto& e : drawing().model->iter()) out.push_back(e);
    return out;
  }
  std::size_t count() const { return entities().size(); }
  const doc::Entity& last() const {
    const auto es = entities();
    EXPECT_FALSE(es.empty());
    return *es.back();
  }
  template <class T>
  const T& last_as() const {
    const T* p = last().kind.get_if<T>();
    EXPECT_NE(p, nullptr) << last().kind.type_name();
    static const T empty{};
    return p != nullptr ? *p : empty;
  }
  // Moves the entity to the layer "Fixed", which is locked.
  void lock(doc::Handle h) {
    doc::Drawing& dr = **s.doc_mut();
    dr.ensure_layer("Fixed");
    dr.layer_mut("Fixed")->locked = true;
    ASSERT_TRUE(dr.modify_entity(h, [](doc::Entity& e) { e.common.layer = "Fixed"; }));
  }
  // The handle of a scripted call's {"handle": ...} result.
  doc::Handle handle_of(const std::expected<JsonValue, EngineError>& r) const {
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
    if (!r) return doc::Handle{};
    const JsonValue* h = r->find("handle");
    return h != nullptr && h->if_string() != nullptr ? doc::Handle::parse_hex(*h->if_string()).value_or(doc::Handle{})
                                                     : doc::Handle{};
  }
  std::size_t undo_steps() const { return s.state()->undo.size(); }
  // The last line echoed on the command line.
  std::string last_echo() const { return s.history.empty() ? std::string() : s.history.back(); }
  bool running() const { return s.running.has_value(); }
  std::string prompt() const { return s.prompt_text(); }
};

}  // namespace kavrel::engine::test
