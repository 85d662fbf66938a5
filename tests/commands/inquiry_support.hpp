// Test support for the inquiry commands: a session with one new drawing,
// scripted calls from JSON text, typed lines with the lines they echoed,
// and small builders of blocks, inserts and regions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/cow.hpp"
#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/region.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::test {

struct InquirySession {
  Session s;

  InquirySession() { (void)s.new_drawing(/*metric=*/false); }

  DocState& doc() { return s.documents[s.active]; }
  std::expected<JsonValue, EngineError> call(std::string_view id, std::string_view params) {
    auto v = parse_json(params);
    EXPECT_TRUE(v.has_value()) << params;
    return s.execute(id, v ? *v : JsonValue(nullptr));
  }
  JsonValue ok(std::string_view id, std::string_view params) {
    auto r = call(id, params);
    EXPECT_TRUE(r.has_value()) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue(nullptr);
  }
  std::string message(std::string_view id, std::string_view params) {
    const JsonValue v = ok(id, params);
    const JsonValue* m = v.find("message");
    return m != nullptr && m->is_string() ? *m->if_string() : std::string("<no message>");
  }
  // The refusal's text; the drawing and the undo list stay as they were.
  std::string refusal(std::string_view id, std::string_view params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = call(id, params);
    EXPECT_EQ(doc().drawing, before) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  // Typed lines (errors are echoed by the session); returns the lines
  // echoed while they ran, without the echo of the typed text itself.
  std::vector<std::string> type(std::initializer_list<std::string_view> lines) {
    const std::size_t from = s.history.size();
    for (const auto line : lines) (void)s.cmdline(line);
    return since(from);
  }
  std::vector<std::string> since(std::size_t from) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < s.history.size(); ++i) {
      if (s.history[i].starts_with("Command:") || s.history[i].find(": ") == 0) continue;
      out.push_back(s.history[i]);
    }
    return out;
  }
  bool running() const { return s.running.has_value(); }
  // The running command's prompt as the command line shows it.
  std::string prompt() const {
    const auto p = s.current_prompt();
    return p ? p->display() : std::string();
  }

  doc::Handle add(doc::EntityKind k) { return *s.add_entity(std::move(k)); }
  doc::Handle line(double x0, double y0, double x1, double y1) { return add(doc::Line{{x0, y0, 0}, {x1, y1, 0}}); }
  doc::Handle insert(std::string block, double x = 0, double y = 0, std::uint32_t cols = 1, std::uint32_t rows = 1) {
    doc::Insert ins;
    ins.block = std::move(block);
    ins.insert = {x, y, 0};
    ins.cols = cols;
    ins.rows = rows;
    return add(doc::EntityKind(std::move(ins)));
  }
  // A block definition holding the given entities.
  void block(std::string name, std::vector<doc::EntityKind> kinds) {
    doc::Drawing* d = *s.doc_mut();
    doc::Block b;
    b.name = name;
    std::uint64_t h = 0xF0000;
    for (auto& k : kinds) {
      doc::Entity e;
      e.kind = std::move(k);
      e.handle = doc::Handle{h++ + d->blocks.get().size() * 0x1000};
      b.entities.push(std::move(e));
    }
    d->blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
  }
  static doc::EntityKind ref(std::string block, std::uint32_t cols = 1, std::uint32_t rows = 1) {
    doc::Insert ins;
    ins.block = std::move(block);
    ins.cols = cols;
    ins.rows = rows;
    return doc::EntityKind(std::move(ins));
  }
};

// A closed loop of straight spans through the corners.
inline doc::HatchLoop loop(std::initializer_list<geom::Vec2> corners, bool outer = true) {
  doc::HatchLoop l;
  for (const geom::Vec2 p : corners) l.vertices.push_back(geom::PolyVertex{p});
  l.outer = outer;
  return l;
}
inline doc::HatchLoop square(double x, double y, double side, bool outer = true) {
  return loop({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, outer);
}
// A circle of two half-circle bulge spans.
inline doc::HatchLoop disc(double cx, double cy, double r, bool outer = true) {
  doc::HatchLoop l;
  l.vertices.push_back(geom::PolyVertex{{cx + r, cy}, 1});
  l.vertices.push_back(geom::PolyVertex{{cx - r, cy}, 1});
  l.outer = outer;
  return l;
}
inline doc::EntityKind region(std::vector<doc::HatchLoop> loops) {
  doc::Region r;
  r.loops = std::move(loops);
  return doc::EntityKind(std::move(r));
}

}  // namespace kavrel::engine::test
