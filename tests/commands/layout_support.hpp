// A session on a new drawing for the layout and viewport command tests:
// scripted calls, typed answers, the echo since a mark, and a few entities
// placed directly (without an undo step).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::test {

class LayoutSession {
 public:
  explicit LayoutSession(bool metric = false) {
    s.new_drawing(metric);
    settle();
  }

  DocState& doc() { return s.documents[s.active]; }
  const doc::Drawing& drawing() const { return *s.drawing(); }
  // The current state becomes the saved one, with no undo history.
  void settle() {
    doc().saved = doc().drawing;
    doc().undo.clear();
  }
  std::size_t depth() const { return s.state()->undo.size(); }

  std::expected<JsonValue, EngineError> run(std::string_view id, JsonObject params = {}) {
    return s.execute(id, JsonValue(std::move(params)));
  }
  // The displayed error of a call that must fail.
  std::string refusal(std::string_view id, JsonObject params = {}) {
    auto r = run(id, std::move(params));
    EXPECT_FALSE(r.has_value()) << id << " succeeded: " << (r ? to_json(*r) : "");
    return r ? std::string() : r.error().display();
  }
  // A whole command line (words split as the command line splits them).
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line).has_value()) << line; }
  // One answer as typed at the current prompt, blanks included.
  void answer(std::string_view text) { ASSERT_TRUE(s.typed(text).has_value()) << text; }
  void click(geom::Vec2 p) { ASSERT_TRUE(s.input(Input::point(p)).has_value()); }
  std::vector<std::string> since(std::size_t mark) const {
    return std::vector<std::string>(s.history.begin() + static_cast<std::ptrdiff_t>(mark), s.history.end());
  }
  std::string prompt() const { return s.prompt_text(); }

  void show(std::string_view layout) {
    ASSERT_TRUE(run("layout.set", {{"name", std::string(layout)}}).has_value()) << layout;
  }
  doc::Handle add(const doc::Space& space, doc::EntityKind kind) {
    return *(*s.doc_mut())->add(space, doc::Common{}, std::move(kind));
  }
  doc::Handle line(const doc::Space& space, geom::Vec2 a, geom::Vec2 b) {
    return add(space, doc::EntityKind(doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}));
  }
  doc::Handle circle(const doc::Space& space, geom::Vec2 c, double r) {
    return add(space, doc::EntityKind(doc::Circle{{c.x, c.y, 0}, r}));
  }
  // A paper-space viewport placed directly.
  doc::Handle viewport(std::string_view layout, geom::Vec2 center, double w, double h, double view_height,
                       std::uint32_t id) {
    doc::Viewport v;
    v.center = {center.x, center.y, 0};
    v.width = w;
    v.height = h;
    v.view_height = view_height;
    v.id = id;
    return add(doc::Space::paper(std::string(layout)), doc::EntityKind(v));
  }
  const doc::Viewport& vp(doc::Handle h) const {
    const doc::EntityRef e = drawing().entity(h);
    static const doc::Viewport none;
    if (!e || e->kind.get_if<doc::Viewport>() == nullptr) {
      ADD_FAILURE() << "no viewport " << h.hex();
      return none;
    }
    return *e->kind.get_if<doc::Viewport>();
  }
  // The viewports of a layout's store (id 1 included), in draw order.
  std::vector<doc::Handle> viewports(std::string_view layout) const {
    std::vector<doc::Handle> out;
    if (const doc::EntityStore* store = drawing().space(doc::Space::paper(std::string(layout)))) {
      for (const auto& e : store->iter()) {
        if (e->kind.get_if<doc::Viewport>() != nullptr) out.push_back(e->handle);
      }
    }
    return out;
  }
  std::size_t count(std::string_view layout) const {
    const doc::EntityStore* store = drawing().space(doc::Space::paper(std::string(layout)));
    std::size_t n = 0;
    if (store != nullptr) {
      for (const auto& e : store->iter()) {
        (void)e;
        ++n;
      }
    }
    return n;
  }

  Session s;
};

inline doc::Handle hex(const JsonValue& v) { return *doc::Handle::parse_hex(*v.as_string()); }

}  // namespace kavrel::engine::test
