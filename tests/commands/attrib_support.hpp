// Test support for attribute editing, the attribute manager, purge and data
// extraction: a drawing with block definitions carrying attribute
// definitions, references placed through INSERT, and a look at their
// attributes and at what typed input echoes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/text.hpp"
#include "draw_support.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::test {

struct AttribSession : DrawSession {
  struct Def {
    std::string tag;
    std::string value;
    bool constant = false;
    bool invisible = false;
  };

  // Defines the block at base (5, 5) with a line and the definitions, one
  // above the other from y = 6.
  void define(const std::string& name, const std::vector<Def>& defs) {
    doc::Drawing& d = **s.doc_mut();
    doc::Block b = doc::Block::named(name);
    b.base = {5, 5, 0};
    doc::Entity line;
    line.kind = doc::Line{{5, 5, 0}, {6, 5, 0}};
    line.handle = *d.take_handle();
    b.entities.push(line);
    double y = 6;
    for (const Def& def : defs) {
      doc::Attrib a;
      a.tag = def.tag;
      a.text.value = def.value;
      a.text.insert = {5, y++, 0};
      a.text.height = 0.25;
      a.constant = def.constant;
      a.invisible = def.invisible;
      a.prompt = "Value of " + def.tag;
      doc::Entity e;
      e.kind = doc::EntityKind(std::move(a));
      e.handle = *d.take_handle();
      b.entities.push(e);
    }
    d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
    s.documents[s.active].undo.clear();
  }
  // A reference placed by the scripted INSERT; attribs as a JSON object text.
  doc::Handle place(std::string_view name, double x, double y, std::string_view attribs = "{}") {
    auto r = call("insert", R"({"name": ")" + std::string(name) + R"(", "at": [)" + std::to_string(x) + "," +
                                std::to_string(y) + R"(], "attribs": )" + std::string(attribs) + "}");
    const doc::Handle h = handle_of(r);
    s.documents[s.active].undo.clear();
    return h;
  }
  const doc::Insert& ref(doc::Handle h) const {
    const doc::EntityRef e = drawing().entity(h);
    EXPECT_TRUE(e);
    static const doc::Insert none;
    const doc::Insert* ins = e ? e->kind.get_if<doc::Insert>() : nullptr;
    return ins != nullptr ? *ins : none;
  }
  // "TAG=value" of every attribute, joined by blanks.
  std::string values(doc::Handle h) const {
    std::string out;
    for (const doc::Attrib& a : ref(h).attribs) out += (out.empty() ? "" : " ") + a.tag + "=" + a.text.value;
    return out;
  }
  // What one input answers: its error, else the last line it echoed.
  std::string feed(Input in) {
    const std::size_t before = s.history.size();
    auto r = s.input(std::move(in));
    if (!r) return r.error().display();
    return s.history.size() > before ? s.history.back() : std::string();
  }
  std::string line_text(std::string_view text) {
    const std::size_t before = s.history.size();
    auto r = s.cmdline(text);
    if (!r) return r.error().display();
    return s.history.size() > before ? s.history.back() : std::string();
  }
  // Every line echoed since `from`.
  std::vector<std::string> echoed(std::size_t from) const {
    return std::vector<std::string>(s.history.begin() + static_cast<std::ptrdiff_t>(from), s.history.end());
  }
  std::string ask() const {
    const auto p = s.current_prompt();
    return p ? p->display() : std::string("(none)");
  }
  JsonValue ok(std::string_view id, std::string_view params) {
    auto r = call(id, params);
    EXPECT_TRUE(r) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue(nullptr);
  }
  // The refusal's text; the drawing and the undo list must be untouched.
  std::string refused(std::string_view id, std::string_view params) {
    const SharedDrawing before = s.state()->drawing;
    const std::size_t steps = undo_steps();
    auto r = call(id, params);
    EXPECT_EQ(s.state()->drawing, before) << params;
    EXPECT_EQ(undo_steps(), steps) << params;
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
};

}  // namespace kavrel::engine::test
