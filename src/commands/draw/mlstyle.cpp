// MLSTYLE: lists, creates, changes, renames and deletes the drawing's
// multiline styles, and makes one current. JSON form only; every success
// answers with the full listing.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "color/color_json.hpp"
#include "commands/draw/draw.hpp"
#include "commands/draw/mline.hpp"
#include "doc/mline_ops.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::draw {

namespace {

constexpr std::string_view kMlstyleId = "mlstyle";
// The message in run_mlstyle spells out this same set, so the two have to change together.
constexpr std::string_view kForbidden = "<>/\\\":;?*|,=`";
// Counted in characters through utf8_length, not in bytes. The limit is also written as "31" in
// the error texts of run_mlstyle and rename_style.
constexpr std::size_t kMaxName = 31;

// A header without CMLSTYLE, or with a value that isn't a string, counts as STANDARD. The result
// is a copy, so it stays valid when the header is written afterwards.
std::string current_name(const doc::Drawing& d) {
  const doc::HVal* v = d.header->get("CMLSTYLE");
  return v != nullptr && v->if_str() != nullptr ? *v->if_str() : std::string("STANDARD");
}

// The first `n` characters of a UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  // utf8_next moves `pos` past one whole character, so the cut never splits a multi-byte one: two
  // characters of "äöü" keep 4 bytes. A sequence it can't read ends the loop early, and the text
  // is cut there.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) {
    if (!utf8_next(s, pos)) break;
  }
  return std::string(s.substr(0, std::min(pos, s.size())));
}

bool in_store(const doc::EntityStore& store, std::string_view name) {
  for (const auto& e : store.iter()) {
    if (const auto* ml = e->kind.get_if<doc::MLine>(); ml != nullptr && ascii_iequals(ml->style, name)) return true;
  }
  return false;
}

// `caps` comes in holding the style's present values and goes out with just the given keys
// replaced. Keys of the wrong type are passed over; only a value that isn't an object or an angle
// out of range is an error.
[[nodiscard]] std::expected<doc::MLineCaps, EngineError> caps_param(const JsonValue& params, std::string_view key,
                                                                   doc::MLineCaps caps) {
  const JsonValue* v = params.find(key);
  if (v == nullptr || v->is_null()) return caps;
  if (!v->is_object()) return std::unexpected(bad(kMlstyleId, "`" + std::string(key) + "` must be an object"));
  if (const JsonValue* b = v->find("line"); b != nullptr && b->if_bool() != nullptr) caps.line = *b->if_bool();
  if (const JsonValue* b = v->find("outerArc"); b != nullptr && b->if_bool() != nullptr) caps.outer_arc = *b->if_bool();
  if (const JsonValue* b = v->find("innerArcs"); b != nullptr && b->if_bool() != nullptr) {
    caps.inner_arcs = *b->if_bool();
  }
  // Degrees come in, radians are stored: 45 becomes about 0.7854. The negated range test also
  // turns down a NaN, which a plain `deg < 10 || deg > 170` would let through.
  if (const JsonValue* a = v->find("angle"); a != nullptr && a->is_number()) {
    const double deg = a->as_f64().value_or(0);
    if (!(deg >= 10 && deg <= 170)) return std::unexpected(bad(kMlstyleId, "cap angles must be 10..170 degrees"));
    caps.angle = deg * 0.017453292519943295;
  }
  return caps;
}

// The outer layer carries the error, the inner optional tells "not given" from a list. An absent
// or null key keeps the style's elements, while an empty array is an error, so no request can
// leave a style without elements through this key. A given list replaces the old one as a whole;
// nothing is merged by position.
[[nodiscard]] std::expected<std::optional<std::vector<doc::MLineElement>>, EngineError> elements_param(
    const JsonValue& params) {
  const JsonValue* v = params.find("elements");
  if (v == nullptr || v->is_null()) return std::nullopt;
  const JsonArray* arr = v->if_array();
  if (arr == nullptr) return std::unexpected(bad(kMlstyleId, "`elements` must be an array"));
  if (arr->empty() || arr->size() > 16) return std::unexpected(bad(kMlstyleId, "a style has 1 to 16 elements"));
  std::vector<doc::MLineElement> out;
  for (const JsonValue& e : *arr) {
    doc::MLineElement el;
    const JsonValue* ov = e.find("offset");
    const auto off = ov != nullptr ? ov->as_f64() : std::nullopt;
    // One negated test covers a missing offset, a value that isn't finite and one of 1e12 or more
    // in size.
    if (!off || !std::isfinite(*off) || !(std::abs(*off) < 1e12)) {
      return std::unexpected(bad(kMlstyleId, "each element needs a finite `offset`"));
    }
    el.offset = *off;
    // A missing or null colour leaves the one a new MLineElement starts with; a colour that can't
    // be read refuses the whole request.
    if (const JsonValue* cv = e.find("color"); cv != nullptr && !cv->is_null()) {
      const auto c = color_value(*cv);
      if (!c) return std::unexpected(bad(kMlstyleId, "unknown colour " + to_json(*cv)));
      el.color = *c;
    }
    // Set first, so a linetype that is missing, not a string or only blanks ends up as ByLayer.
    el.linetype = "ByLayer";
    if (const JsonValue* lv = e.find("linetype"); lv != nullptr && lv->if_string() != nullptr) {
      const std::string_view t = trim_white_space(*lv->if_string());
      if (!t.empty()) el.linetype = std::string(t);
    }
    out.push_back(std::move(el));
  }
  return out;
}

// The pointer leads into the drawing's own list, so callers copy what they still need before they
// write to that list.
const doc::MLineStyle* find_style(const doc::Drawing& d, std::string_view name) {
  for (const doc::MLineStyle& st : *d.mline_styles) {
    if (ascii_iequals(st.name, name)) return &st;
  }
  return nullptr;
}

// All refusals come before doc_mut, so a request that is turned down never asks for write access.
[[nodiscard]] Run delete_style(Session& s, std::string_view raw) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const std::string_view name = trim_white_space(raw);
  const doc::MLineStyle* st = find_style(*d, name);
  if (st == nullptr) return std::unexpected(other("Cannot find multiline style \"" + std::string(name) + "\"."));
  // A copy is needed because erase_if below destroys or moves the element `st` points to while its
  // lambda is still comparing names.
  const std::string stored = st->name;
  if (ascii_iequals(stored, "STANDARD") || ascii_iequals(stored, current_name(*d))) {
    return std::unexpected(other("The STANDARD and the current multiline style can't be deleted (" + stored + ")."));
  }
  // Multilines refer to their style by name, so deleting a style in use would leave them naming
  // one that is gone.
  if (mline_in_use(*d, stored)) {
    return std::unexpected(other("Multiline style " + stored + " is in use and can't be deleted."));
  }
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  auto& list = (*w)->mline_styles.mut();
  std::erase_if(list, [&](const doc::MLineStyle& x) { return ascii_iequals(x.name, stored); });
  // The answer is built from the written drawing, not from `d`, which was fetched before the
  // write.
  return styles_value(**w);
}

// A style in use can't be renamed, since its multilines hold the old name and nothing here
// rewrites them. The checks run on the read-only drawing, and the write starts once they have all
// passed.
[[nodiscard]] Run rename_style(Session& s, std::string_view old_name, std::string_view raw_new) {
  const std::string_view new_name = trim_white_space(raw_new);
  if (new_name.empty() || utf8_length(new_name) > kMaxName) {
    return std::unexpected(bad(kMlstyleId, "`rename` needs a name of up to 31 characters"));
  }
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::MLineStyle* st = d->mline_style(old_name);
  if (st == nullptr) return std::unexpected(other("Cannot find multiline style \"" + std::string(old_name) + "\"."));
  const std::string stored = st->name;
  if (ascii_iequals(stored, "STANDARD")) return std::unexpected(other("The STANDARD multiline style can't be renamed."));
  // A clash with the style itself is allowed, so a rename that changes only letter case works:
  // "walls" can become "Walls".
  if (const doc::MLineStyle* clash = find_style(*d, new_name); clash != nullptr && !ascii_iequals(clash->name, stored)) {
    return std::unexpected(other("A multiline style named " + std::string(new_name) + " already exists."));
  }
  if (mline_in_use(*d, stored)) {
    return std::unexpected(other("Multiline style " + stored + " is in use and can't be renamed."));
  }
  // Read before the write, while the header and the list still agree on the old name.
  const bool was_current = ascii_iequals(current_name(*d), stored);
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  for (doc::MLineStyle& x : (*w)->mline_styles.mut()) {
    if (x.name == stored) {
      x.name = std::string(new_name);
      break;
    }
  }
  // CMLSTYLE holds a name, not a reference, so it has to follow the rename or it would point to a
  // style that no longer exists.
  if (was_current) (*w)->header.mut().set_str("CMLSTYLE", new_name);
  return styles_value(**w);
}

// Works on a copy: start from the existing style, from `copyFrom` or from a blank one, lay the
// given keys over it, sanitize it, then store it. An error at any step before doc_mut leaves the
// drawing as it was.
[[nodiscard]] Run create_or_change(Session& s, const JsonValue& params, std::string_view name) {
  auto elements = elements_param(params);
  if (!elements) return std::unexpected(elements.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::MLineStyle* existing = find_style(*d, name);
  doc::MLineStyle st;
  // For an existing style `copyFrom` is not looked at, and the name keeps its stored spelling even
  // if the request writes it in other letter case.
  if (existing != nullptr) {
    st = *existing;
  } else {
    if (const JsonValue* cf = params.find("copyFrom"); cf != nullptr && cf->if_string() != nullptr) {
      auto base = style_named(s, *cf->if_string());
      if (!base) return std::unexpected(base.error());
      st = std::move(*base);
    }
    // Set after the copy, which would otherwise bring the base style's name along.
    st.name = std::string(name);
  }
  if (const JsonValue* dv = params.find("description"); dv != nullptr && dv->if_string() != nullptr) {
    st.description = first_chars(*dv->if_string(), 255);
  }
  // `elements` itself was checked above; this tests the inner optional, which is empty when the
  // key was not given.
  if (*elements) st.elements = std::move(**elements);
  // false removes the fill, true keeps a fill colour already set and otherwise takes ByLayer, and
  // other values are read as a colour. Null or no key changes nothing.
  if (const JsonValue* fv = params.find("fill"); fv != nullptr && !fv->is_null()) {
    if (const bool* b = fv->if_bool()) {
      if (!*b) {
        st.fill.reset();
      } else if (!st.fill) {
        st.fill = color::Color::by_layer();
      }
    } else {
      const auto c = color_value(*fv);
      if (!c) return std::unexpected(bad(kMlstyleId, "unknown fill colour " + to_json(*fv)));
      st.fill = *c;
    }
  }
  if (const JsonValue* jv = params.find("joints"); jv != nullptr && jv->if_bool() != nullptr) st.joints = *jv->if_bool();
  auto start = caps_param(params, "startCaps", st.start_caps);
  if (!start) return std::unexpected(start.error());
  st.start_caps = *start;
  auto end = caps_param(params, "endCaps", st.end_caps);
  if (!end) return std::unexpected(end.error());
  st.end_caps = *end;
  // Done before the comparison below, so that the values compared are the ones that would be
  // stored.
  st = doc::sanitized(std::move(st));
  // The description is evened out first, so it may change on a style in use. Sending the same
  // properties again passes too, which lets a caller make such a style current; any other
  // difference is refused.
  if (existing != nullptr) {
    doc::MLineStyle old = *existing;
    old.description = st.description;
    if (!(old == st) && mline_in_use(*d, existing->name)) {
      return std::unexpected(
          other("Multiline style " + existing->name + " is in use: its elements and properties can't be changed."));
    }
  }
  // Without the key the style becomes current, on a change as well as on creation.
  const bool current = bool_or(params, "current", true);
  auto w = s.doc_mut();
  if (!w) return std::unexpected(w.error());
  auto& list = (*w)->mline_styles.mut();
  // Looked up again in the writable list, because `existing` points into the drawing as it was
  // read before doc_mut.
  auto it = std::find_if(list.begin(), list.end(), [&](const doc::MLineStyle& x) { return ascii_iequals(x.name, name); });
  if (it != list.end()) {
    *it = st;
  } else {
    list.push_back(st);
  }
  if (current) (*w)->header.mut().set_str("CMLSTYLE", st.name);
  return styles_value(**w);
}

}  // namespace

namespace {

// The angle goes out as stored, in radians, while caps_param takes degrees.
JsonValue caps_value(const doc::MLineCaps& c) {
  return JsonObject::ordered(
      {{"line", c.line}, {"outerArc", c.outer_arc}, {"innerArcs", c.inner_arcs}, {"angle", c.angle}});
}

// The style's record form, keys in field order.
JsonValue style_value(const doc::MLineStyle& st) {
  JsonArray elements;
  for (const doc::MLineElement& e : st.elements) {
    elements.push_back(JsonObject::ordered(
        {{"offset", e.offset}, {"color", color::to_json_value(e.color)}, {"linetype", e.linetype}}));
  }
  return JsonObject::ordered({{"name", st.name},
                              {"description", st.description},
                              {"elements", std::move(elements)},
                              {"startCaps", caps_value(st.start_caps)},
                              {"endCaps", caps_value(st.end_caps)},
                              {"joints", st.joints},
                              {"fill", st.fill ? color::to_json_value(*st.fill) : JsonValue(nullptr)}});
}

}  // namespace

JsonValue styles_value(const doc::Drawing& d) {
  JsonArray styles;
  for (const doc::MLineStyle& st : *d.mline_styles) styles.push_back(style_value(st));
  return JsonObject::ordered({{"current", current_name(d)}, {"styles", std::move(styles)}});
}

// Searches model space, then the layouts, then the blocks, and stops at the first hit. Blocks that
// no insert shows count as well, so a multiline inside an unplaced block still protects its style.
bool mline_in_use(const doc::Drawing& d, std::string_view name) {
  if (in_store(*d.model, name)) return true;
  for (const doc::Layout& l : *d.layouts) {
    if (in_store(l.entities, name)) return true;
  }
  for (const auto& [key, block] : *d.blocks) {
    // An entry in the block table may be null, hence the test before its entities are read.
    if (block && in_store(block->entities, name)) return true;
  }
  return false;
}

std::optional<color::Color> color_value(const JsonValue& v) {
  if (const auto* t = v.if_string()) return color::Color::parse(*t);
  // 7 is parsed as "7"; 65536 and 2.5 give no colour.
  if (const auto* n = v.if_number(); n != nullptr && n->is_integer()) {
    const auto u = n->as_u64();
    if (u && *u < 65536) return color::Color::parse(std::to_string(*u));
  }
  return std::nullopt;
}

// The keys are tried in a fixed order: `delete` wins over `name`, and `rename` wins over the
// property keys, which are then ignored. With neither a `delete` text nor a usable name the call
// just lists, also when `params` is not an object.
Run run_mlstyle(Session& s, const JsonValue& params) {
  const JsonValue* del = params.is_object() ? params.find("delete") : nullptr;
  const JsonValue* nv = params.is_object() ? params.find("name") : nullptr;
  const bool has_delete = del != nullptr && del->if_string() != nullptr;
  // A name of blanks only counts as missing, so it leads to the listing and not to an error.
  const bool has_name = nv != nullptr && nv->if_string() != nullptr && !trim_white_space(*nv->if_string()).empty();
  if (!has_delete && !has_name) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    return styles_value(*d);
  }
  if (has_delete) return delete_style(s, *del->if_string());
  const std::string_view name = trim_white_space(*nv->if_string());
  if (utf8_length(name) > kMaxName || name.find_first_of(kForbidden) != std::string_view::npos) {
    return std::unexpected(bad(kMlstyleId, "style names have up to 31 characters and none of <>/\\\":;?*|,=`"));
  }
  if (const JsonValue* rv = params.find("rename"); rv != nullptr && rv->if_string() != nullptr) {
    return rename_style(s, name, *rv->if_string());
  }
  return create_or_change(s, params, name);
}

}  // namespace kavrel::commands::draw
