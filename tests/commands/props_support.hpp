// A session on a new drawing for the properties and styles tests: scripted
// calls from JSON text, refusals that must leave the drawing and the undo
// list untouched, and objects placed directly (without an undo step).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::test {

// A record of a named table with its defaults and the given name.
template <class T>
T named(std::string name) {
  T t{};
  t.name = std::move(name);
  return t;
}

class PropsSession {
 public:
  explicit PropsSession(bool metric = false) {
    s.new_drawing(metric);
    settle();
  }

  DocState& doc() { return s.documents[s.active]; }
  const doc::Drawing& drawing() const { return *s.drawing(); }
  doc::Drawing& edit() { return **s.doc_mut(); }
  // The current state becomes the saved one, with no undo history.
  void settle() {
    doc().saved = doc().drawing;
    doc().undo.clear();
  }
  std::size_t depth() const { return s.state()->undo.size(); }

  static JsonValue json(std::string_view text) {
    auto v = parse_json(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : JsonValue(nullptr);
  }
  std::expected<JsonValue, EngineError> run(std::string_view id, std::string_view params) {
    return s.execute(id, json(params));
  }
  // A call that must succeed and leave exactly one undo step.
  JsonValue step(std::string_view id, std::string_view params) {
    const std::size_t before = depth();
    auto r = run(id, params);
    EXPECT_TRUE(r.has_value()) << id << " " << params << ": " << (r ? "" : r.error().display());
    EXPECT_EQ(depth(), before + 1) << id << " " << params;
    return r ? *r : JsonValue(nullptr);
  }
  // A call that must succeed and change nothing (no undo step).
  JsonValue same(std::string_view id, std::string_view params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = depth();
    auto r = run(id, params);
    EXPECT_TRUE(r.has_value()) << id << " " << params << ": " << (r ? "" : r.error().display());
    EXPECT_EQ(doc().drawing, before) << id << " " << params;
    EXPECT_EQ(depth(), steps) << id << " " << params;
    return r ? *r : JsonValue(nullptr);
  }
  // The refusal's text; the drawing and the undo list must be untouched.
  std::string refusal(std::string_view id, std::string_view params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = depth();
    auto r = run(id, params);
    EXPECT_EQ(doc().drawing, before) << id << " " << params;
    EXPECT_EQ(depth(), steps) << id << " " << params;
    return r ? std::string("accepted") : r.error().display();
  }
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line).has_value()) << line; }
  void answer(std::string_view text) { ASSERT_TRUE(s.typed(text).has_value()) << text; }
  std::vector<std::string> since(std::size_t mark) const {
    return std::vector<std::string>(s.history.begin() + static_cast<std::ptrdiff_t>(mark), s.history.end());
  }

  doc::Handle add(doc::EntityKind kind, doc::Common common = {}, const doc::Space& space = doc::Space::model()) {
    return *edit().add(space, std::move(common), std::move(kind));
  }
  doc::Handle line(geom::Vec2 a, geom::Vec2 b) { return add(doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}); }
  const doc::Entity& get(doc::Handle h) const {
    static const doc::Entity none{};
    const doc::EntityRef e = drawing().entity(h);
    EXPECT_TRUE(static_cast<bool>(e)) << h.hex();
    return e ? *e : none;
  }
  template <class T>
  const T& kind(doc::Handle h) const {
    const T* t = get(h).kind.get_if<T>();
    EXPECT_NE(t, nullptr) << h.hex();
    static const T none{};
    return t != nullptr ? *t : none;
  }

  Session s;
};

}  // namespace kavrel::engine::test
