// The text style commands (STYLE and its list, rename, delete and current
// forms) and the one answer to which text styles the drawing uses, which
// both deleting and renaming rely on.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/props/props.hpp"
#include "commands/props/rename/rename.hpp"
#include "commands/props/style_rename.hpp"
#include "doc/dimension.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "fonts/shaped.hpp"

namespace kavrel::commands::props {

namespace {

constexpr double kStyleDegPerRad = 57.29577951308232;

// JSON has no way to write infinity or NaN, so such a value is reported as null.
JsonValue real_or_null(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

// Calls `see` with every text style name an object names; stops when it
// answers true.
template <class See>
bool entity_text_styles(const doc::Entity& e, See& see) {
  if (const auto* t = e.kind.get_if<doc::Text>()) return see(t->style);
  if (const auto* m = e.kind.get_if<doc::MText>()) return see(m->style);
  if (const auto* a = e.kind.get_if<doc::Attrib>()) return see(a->text.style);
  if (const auto* ins = e.kind.get_if<doc::Insert>()) {
    return std::ranges::any_of(ins->attribs, [&](const doc::Attrib& a) { return see(a.text.style); });
  }
  if (const auto* ml = e.kind.get_if<doc::MLeader>(); ml != nullptr && ml->text) return see(ml->text->style);
  return false;
}

// Every reference to a text style, records first, then the objects of model
// space, the layouts and the blocks; stops when `see` answers true.
template <class See>
bool each_text_style_ref(const doc::Drawing& d, See see) {
  for (const doc::DimStyle& ds : *d.dim_styles) {
    if (see(ds.text_style)) return true;
  }
  for (const doc::MLeaderStyle& ms : *d.mleader_styles) {
    if (see(ms.text_style)) return true;
  }
  for (const doc::TableStyle& ts : *d.table_styles) {
    for (const doc::CellStyle& cs : ts.cell_styles) {
      if (see(cs.text_style)) return true;
    }
  }
  for (const doc::Linetype& lt : *d.linetypes) {
    for (const doc::DashElement& el : lt.elements) {
      // A dash element need not have a style, so the optional is tested before it is read.
      if (el.style && see(*el.style)) return true;
    }
  }
  const auto store = [&](const doc::EntityStore& st) {
    return std::ranges::any_of(st.iter(), [&](const doc::EntityRef& e) { return entity_text_styles(*e, see); });
  };
  if (store(*d.model)) return true;
  for (const doc::Layout& l : *d.layouts) {
    if (store(l.entities)) return true;
  }
  // A block entry can hold a null pointer, and such an entry is passed over.
  for (const auto& [key, block] : d.blocks.get()) {
    if (block && store(block->entities)) return true;
  }
  return false;
}

// Names are compared without regard to ASCII case, and the walk ends at the first match.
bool text_style_used(const doc::Drawing& d, std::string_view name) {
  return each_text_style_ref(d, [&](std::string_view n) { return ascii_iequals(n, name); });
}

// Points every reference from one text style name to another.
void repoint_text_style(doc::Drawing& d, std::string_view from, const std::string& to) {
  const auto move = [&](std::string& name) {
    if (!ascii_iequals(name, from)) return false;
    name = to;
    return true;
  };
  // Each table is first searched read-only and opened with mut() only when something matches, so a
  // table without the name is never opened for writing. The same pattern is repeated for the
  // tables below.
  if (std::ranges::any_of(*d.dim_styles, [&](const doc::DimStyle& x) { return ascii_iequals(x.text_style, from); })) {
    for (doc::DimStyle& x : d.dim_styles.mut()) move(x.text_style);
  }
  if (std::ranges::any_of(*d.mleader_styles,
                          [&](const doc::MLeaderStyle& x) { return ascii_iequals(x.text_style, from); })) {
    for (doc::MLeaderStyle& x : d.mleader_styles.mut()) move(x.text_style);
  }
  const auto cell_uses = [&](const doc::TableStyle& ts) {
    return std::ranges::any_of(ts.cell_styles, [&](const doc::CellStyle& c) { return ascii_iequals(c.text_style, from); });
  };
  if (std::ranges::any_of(*d.table_styles, cell_uses)) {
    for (doc::TableStyle& ts : d.table_styles.mut()) {
      for (doc::CellStyle& c : ts.cell_styles) move(c.text_style);
    }
  }
  const auto lt_uses = [&](const doc::Linetype& lt) {
    return std::ranges::any_of(lt.elements,
                               [&](const doc::DashElement& el) { return el.style && ascii_iequals(*el.style, from); });
  };
  if (std::ranges::any_of(*d.linetypes, lt_uses)) {
    for (doc::Linetype& lt : d.linetypes.mut()) {
      for (doc::DashElement& el : lt.elements) {
        if (el.style) move(*el.style);
      }
    }
  }
  // The first function tells whether an object names the style, the second rewrites it. They have
  // to agree on the kinds they cover: an object the first one misses could keep the old name.
  change_everywhere(
      d,
      [&](const doc::Entity& e) {
        auto see = [&](std::string_view n) { return ascii_iequals(n, from); };
        return entity_text_styles(e, see);
      },
      [&](doc::Entity& e) {
        if (auto* t = e.kind.get_if<doc::Text>()) move(t->style);
        if (auto* m = e.kind.get_if<doc::MText>()) move(m->style);
        if (auto* a = e.kind.get_if<doc::Attrib>()) move(a->text.style);
        if (auto* ins = e.kind.get_if<doc::Insert>()) {
          for (doc::Attrib& a : ins->attribs) move(a.text.style);
        }
        if (auto* ml = e.kind.get_if<doc::MLeader>(); ml != nullptr && ml->text) move(ml->text->style);
      });
}

// The text is returned as given, neither trimmed nor tested for being empty; " Notes" therefore
// stays different from "Notes" in the lookups that follow. style_name does trim.
std::expected<std::string, EngineError> required_text(std::string_view id, const JsonValue& p, std::string_view key) {
  const auto v = commands::str_param(p, key);
  if (!v) return std::unexpected(commands::bad(id, "`" + std::string(key) + "` is required"));
  return std::string(*v);
}

// The trimmed name of a style to create or change; "bad style name" when it
// is blank, 256 bytes or more, or (for a new style) breaks the name rule.
std::expected<std::string, EngineError> style_name(std::string_view id, const JsonValue& p, bool (*exists)(const doc::Drawing&, std::string_view),
                                                   const doc::Drawing& d) {
  const auto raw = commands::str_param(p, "name");
  if (!raw) return std::unexpected(commands::bad(id, "`name` is required"));
  const std::string name(trim_white_space(*raw));
  // The limit counts bytes of UTF-8, not letters: 255 bytes pass and 256 are refused, and a letter
  // that takes two bytes counts twice.
  if (name.empty() || name.size() >= 256) return std::unexpected(commands::bad(id, "bad style name"));
  // Existence is asked first so that a style whose name breaks the rule can still be changed.
  if (!exists(d, name) && !rename::valid_name(name)) return std::unexpected(commands::bad(id, "bad style name"));
  return name;
}

// A plain function, because style_name takes its existence test as a function pointer.
bool text_style_exists(const doc::Drawing& d, std::string_view name) { return d.text_style(name) != nullptr; }

// Each key is handled on its own. One that is missing, of the wrong type or out of range leaves
// its field as it was and raises no error, so the same code serves a new style with its defaults
// and an edit of an existing one.
void apply_text_style_keys(doc::TextStyle& st, const JsonValue& p) {
  if (const auto f = commands::str_param(p, "font")) {
    // A blank font is ignored, so the style keeps the one it has. The big font below is different:
    // an empty text is stored and clears it.
    if (const auto t = trim_white_space(*f); !t.empty()) st.font = std::string(t);
  }
  if (const auto b = commands::str_param(p, "bigFont")) st.big_font = std::string(*b);
  const auto num = [&](std::string_view key) -> std::optional<double> {
    const JsonValue* v = p.find(key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    const double x = *v->as_f64();
    return std::isfinite(x) ? std::optional(x) : std::nullopt;
  };
  if (const auto h = num("height"); h && *h >= 0) st.height = *h;
  // Zero is refused and 100 is still accepted; a factor of 0 would leave the text with no width.
  if (const auto w = num("widthFactor"); w && *w > 0 && *w <= 100) st.width_factor = *w;
  // Input is in degrees and storage in radians: 15 is stored as about 0.2618, -85 is accepted, and
  // 86 leaves the old angle. style_json converts back.
  if (const auto o = num("oblique"); o && std::abs(*o) <= 85) st.oblique = *o * std::numbers::pi / 180.0;
  const auto flag = [&](std::string_view key, bool& out) {
    if (const JsonValue* v = p.find(key); v != nullptr && v->is_bool()) out = *v->if_bool();
  };
  flag("backwards", st.backwards);
  flag("upsideDown", st.upside_down);
  flag("vertical", st.vertical);
  flag("annotative", st.annotative);
}

// True only for a literal false, so leaving the key out makes the style current.
bool current_false(const JsonValue& p) {
  const JsonValue* c = p.find("current");
  return c != nullptr && c->is_bool() && !*c->if_bool();
}

}  // namespace

std::string current_text_style(const doc::Drawing& d) { return d.header->str("TEXTSTYLE", "Standard"); }

// The angle is turned back into degrees, and `current` is matched without regard to case, since
// the header's spelling can differ from the record's. `trueType` is worked out from the font the
// name resolves to; it is not a stored field.
JsonValue style_json(const doc::TextStyle& st, std::string_view current) {
  return JsonValue(JsonObject{
      {"name", st.name},
      {"font", st.font},
      {"bigFont", st.big_font},
      {"height", real_or_null(st.height)},
      {"widthFactor", real_or_null(st.width_factor)},
      {"oblique", real_or_null(st.oblique * kStyleDegPerRad)},
      {"backwards", st.backwards},
      {"upsideDown", st.upside_down},
      {"vertical", st.vertical},
      {"annotative", st.annotative},
      {"current", ascii_iequals(st.name, current)},
      {"trueType", !fonts::TextFont::resolve(st.font).is_stroke()},
  });
}

JsonValue styles_json(const doc::Drawing& d) {
  const std::string current = current_text_style(d);
  JsonArray list;
  for (const doc::TextStyle& st : *d.text_styles) list.push_back(style_json(st, current));
  return JsonValue(JsonObject{{"current", current}, {"styles", JsonValue(std::move(list))}});
}

// The visitor never stops the walk, so the result follows the order of the references and holds a
// name once for each use. A caller that wants distinct names has to remove the repeats.
std::vector<std::string> text_styles_in_use(const doc::Drawing& d) {
  std::vector<std::string> out;
  each_text_style_ref(d, [&](std::string_view n) {
    out.emplace_back(n);
    return false;
  });
  return out;
}

// Creates or edits on a copy of the drawing and commits it once, so the style and the
// current-style variable change together or, if the commit fails, the call returns its error.
std::expected<JsonValue, EngineError> run_style(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "style";
  if (!commands::str_param(p, "name")) return refuse(id, "`name` is required");
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  auto name = style_name(id, p, text_style_exists, **d);
  if (!name) return std::unexpected(name.error());
  doc::Drawing next = **d;
  auto at = next.text_styles.position(*name);
  doc::TextStyle st;
  st.name = *name;
  // Editing starts from the stored record, which also restores its own spelling of the name.
  if (at) st = (*next.text_styles)[*at];
  apply_text_style_keys(st, p);
  // Testing `at` first keeps the index from being read for a new style.
  bool changed = !at || !(st == (*next.text_styles)[*at]);
  if (!at) {
    next.text_styles.push_back(st);
  } else if (changed) {
    next.text_styles.mut()[*at] = st;
  }
  // A missing variable reads as "" and so counts as different. The name is written as the caller
  // gave it, after trimming.
  if (!current_false(p) && next.header->str("TEXTSTYLE", "") != *name) {
    next.header.mut().set_str("TEXTSTYLE", *name);
    changed = true;
  }
  if (changed) {
    if (auto ok = commit(s, next); !ok) return std::unexpected(ok.error());
  }
  return styles_json(next);
}

std::expected<JsonValue, EngineError> run_style_list(Session& s, const JsonValue& /*params*/) {
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  return styles_json(**d);
}

// The refusals run from the most specific down, and the first that applies gives the message.
// Nothing is copied or changed until all have passed.
std::expected<JsonValue, EngineError> run_style_delete(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "style.delete";
  auto name = required_text(id, p, "name");
  if (!name) return std::unexpected(name.error());
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  if (ascii_iequals(*name, "Standard")) return refuse(id, "the Standard style cannot be deleted");
  if (ascii_iequals(*name, current_text_style(drawing))) return refuse(id, "the current text style cannot be deleted");
  // This comes before the existence test, so a name that objects refer to but the table lacks is
  // answered with "in use", not "no text style".
  if (text_style_used(drawing, *name)) return refuse(id, "text style " + quoted(*name) + " is in use");
  if (drawing.text_style(*name) == nullptr) return refuse(id, "no text style " + quoted(*name));
  doc::Drawing next = drawing;
  std::erase_if(next.text_styles.mut(), [&](const doc::TextStyle& st) { return ascii_iequals(st.name, *name); });
  if (auto ok = commit(s, next); !ok) return std::unexpected(ok.error());
  return styles_json(next);
}

// The shared rename_style does the work; this supplies the messages, the header variable, the
// table to look in, and the function that moves the references to the new name.
std::expected<JsonValue, EngineError> run_style_rename(Session& s, const JsonValue& p) {
  static constexpr StyleRenameWords kWords{"style.rename", "text style", "no such style", "TEXTSTYLE"};
  const auto repoint = [](doc::Drawing& next, const std::string& from, const std::string& to) {
    repoint_text_style(next, from, to);
  };
  return rename_style(s, p, kWords, &doc::Drawing::text_styles, repoint, styles_json);
}

std::expected<JsonValue, EngineError> run_style_current(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "style.current";
  auto name = required_text(id, p, "name");
  if (!name) return std::unexpected(name.error());
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::TextStyle* st = (*d)->text_style(*name);
  if (st == nullptr) return refuse(id, "no text style " + quoted(*name));
  // The record's own spelling is written, not the caller's, and the exact comparison means that a
  // header differing only in case is also brought into line.
  if ((*d)->header->str("TEXTSTYLE", "") != st->name) {
    doc::Drawing next = **d;
    next.header.mut().set_str("TEXTSTYLE", st->name);
    // `st` points into the session's drawing, so it must not be used once the commit has been
    // made.
    if (auto ok = commit(s, std::move(next)); !ok) return std::unexpected(ok.error());
  }
  return JsonValue(nullptr);
}

}  // namespace kavrel::commands::props
