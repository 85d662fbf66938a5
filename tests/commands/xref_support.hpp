// Test support for the external-reference commands: the program's own DXF
// reader and writer behind the file hooks, a host document saved in a
// scratch folder, small referenced drawings written there, and a walk that
// finds every symbol name left without its record.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/xref/xref.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"
#include "file_support.hpp"
#include "io/io.hpp"

namespace kavrel::engine::test {

inline std::expected<doc::Drawing, std::string> xref_dxf_read(std::span<const std::uint8_t> bytes,
                                                              std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}
inline std::expected<Bytes, std::string> xref_dxf_write(const doc::Drawing& d, std::string_view name) {
  auto t = io::write_with(d, name, io::SaveAs{});
  if (!t) return std::unexpected(t.error().display());
  return Bytes(t->begin(), t->end());
}

// A reference block of `d` pointing at `file`.
inline void add_reference(doc::Drawing& d, const std::string& name, const std::string& file, bool overlay = false) {
  doc::Block b = doc::Block::named(name);
  b.xref_path = file;
  b.overlay = overlay;
  d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
}

inline doc::Common on_layer(std::string layer) {
  doc::Common c;
  c.layer = std::move(layer);
  return c;
}

inline doc::Entity entity_in(doc::Drawing& d, doc::EntityKind kind, std::string layer = "0") {
  doc::Entity e;
  e.kind = std::move(kind);
  e.common.layer = std::move(layer);
  e.handle = *d.take_handle();
  return e;
}

// The site plan every test attaches: layer WALLS with linetype DASHED, text
// style NOTES, dimension style ARCH using NOTES, block DOOR (a line on
// WALLS), anonymous block *U1, and in model space a line on 0, a line on
// WALLS, a reference of DOOR and of *U1 and a text in NOTES.
inline doc::Drawing site_drawing() {
  doc::Drawing d = doc::Drawing::new_imperial();
  const double dash[] = {0.5, -0.25};
  d.linetypes.mut().push_back(doc::Linetype::simple("DASHED", "Dashed __ __", dash));
  d.ensure_layer("WALLS");
  d.layer_mut("WALLS")->linetype = "DASHED";
  doc::TextStyle notes;
  notes.name = "NOTES";
  d.text_styles.mut().push_back(notes);
  doc::DimStyle arch;
  arch.name = "ARCH";
  arch.text_style = "NOTES";
  d.dim_styles.mut().push_back(arch);
  doc::Block door = doc::Block::named("DOOR");
  door.entities.push(entity_in(d, doc::Line{{0, 0, 0}, {1, 0, 0}}, "WALLS"));
  d.blocks.mut().insert_or_assign("DOOR", make_cow<doc::Block>(std::move(door)));
  doc::Block anon = doc::Block::named("*U1");
  anon.entities.push(entity_in(d, doc::Circle{{0, 0, 0}, 0.5}));
  d.blocks.mut().insert_or_assign("*U1", make_cow<doc::Block>(std::move(anon)));
  d.model.mut().push(entity_in(d, doc::Line{{0, 0, 0}, {10, 0, 0}}));
  d.model.mut().push(entity_in(d, doc::Line{{0, 0, 0}, {0, 10, 0}}, "WALLS"));
  doc::Insert door_ref;
  door_ref.block = "DOOR";
  d.model.mut().push(entity_in(d, door_ref));
  doc::Insert anon_ref;
  anon_ref.block = "*U1";
  d.model.mut().push(entity_in(d, anon_ref));
  doc::Text t;
  t.value = "SITE";
  t.height = 1;
  t.style = "NOTES";
  d.model.mut().push(entity_in(d, t));
  return d;
}

// Every (kind, name) an entity, layer or style of the drawing names whose
// record is missing, as "kind name" lines.
inline std::vector<std::string> dangling_names(const doc::Drawing& d) {
  std::vector<std::string> out;
  const auto missing = [&d](commands::xref::Sym kind, const std::string& name) {
    using commands::xref::Sym;
    if (name.empty()) return false;
    switch (kind) {
      case Sym::Layer: return d.layer(name) == nullptr;
      case Sym::Linetype:
        return !ascii_iequals(name, "ByLayer") && !ascii_iequals(name, "ByBlock") && d.linetype(name) == nullptr;
      case Sym::TextStyle: return d.text_style(name) == nullptr;
      case Sym::DimStyle: return d.dim_style(name) == nullptr;
      case Sym::Block: return !d.block(name);
      case Sym::MLeaderStyle: return d.mleader_style(name) == nullptr;
      case Sym::TableStyle: return d.table_style(name) == nullptr;
    }
    return false;
  };
  const commands::xref::load::Renaming note = [&](commands::xref::Sym kind, const std::string& name)
      -> std::optional<doc::SharedName> {
    if (missing(kind, name)) out.push_back(std::to_string(static_cast<int>(kind)) + " " + name);
    return std::nullopt;
  };
  const auto walk = [&](const doc::EntityStore& store) {
    for (const auto& e : store.iter()) (void)commands::xref::load::renames_any(*e, note);
  };
  walk(*d.model);
  for (const doc::Layout& l : *d.layouts) walk(l.entities);
  for (const auto& [key, b] : *d.blocks) walk(b->entities);
  for (const doc::Layer& l : *d.layers) (void)note(commands::xref::Sym::Linetype, l.linetype);
  for (const doc::DimStyle& s : *d.dim_styles) (void)note(commands::xref::Sym::TextStyle, s.text_style);
  return out;
}

// A session whose active document is a host saved as host.dxf in the
// scratch folder, with site.dxf beside it.
struct XrefSession : FileSession {
  XrefSession() {
    use_hooks({.read = xref_dxf_read, .write = xref_dxf_write, .plot = nullptr});
    write_dxf("site.dxf", site_drawing());
    s.new_drawing(/*metric=*/false);
    s.documents[s.active].path = path("host.dxf");
    s.documents[s.active].undo.clear();
  }
  void write_dxf(std::string_view name, const doc::Drawing& d) {
    auto bytes = xref_dxf_write(d, path(name));
    ASSERT_TRUE(bytes) << bytes.error();
    ASSERT_TRUE(write_file_atomic(path(name), *bytes));
  }
  const doc::Drawing& drawing() { return *s.drawing(); }
  // The refusal's text; the drawing and the undo history unchanged.
  std::string refused(std::string_view id, const JsonValue& params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = call(id, params);
    EXPECT_EQ(doc().drawing, before) << id;
    EXPECT_EQ(doc().undo.size(), steps) << id;
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  std::string last_echo() const { return s.history.empty() ? std::string() : s.history.back(); }
  std::string echoed_since(std::size_t from) const {
    std::string all;
    for (std::size_t i = from; i < s.history.size(); ++i) all += s.history[i] + "\n";
    return all;
  }
};

}  // namespace kavrel::engine::test
