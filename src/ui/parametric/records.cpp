// Reading the solver's replies into the interface's records, and the shared
// number, freedom-text and field helpers.
#include "ui/parametric/records.hpp"

#include "base/json.hpp"
#include "base/number.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/managers/managers.hpp"

namespace kavrel::ui::parametric {

namespace {

// A key's reader: false when the value has the wrong type; a missing key or
// null leaves the default.
bool take_text(const JsonValue& o, std::string_view key, std::string& into) {
  // A missing key and an explicit null take the same early exit and count as success, so the
  // caller's default stays in place; only a present value of another type fails the record.
  const JsonValue* v = o.find(key);
  if (v == nullptr || v->is_null()) return true;
  const std::string* s = v->if_string();
  if (s == nullptr) return false;
  into = *s;
  return true;
}

bool take_bool(const JsonValue& o, std::string_view key, bool& into) {
  const JsonValue* v = o.find(key);
  if (v == nullptr || v->is_null()) return true;
  const bool* b = v->if_bool();
  if (b == nullptr) return false;
  into = *b;
  return true;
}

// The target is optional so that an absent number stays distinguishable from 0. A failed
// conversion leaves it empty and returns false, and the record readers then drop the whole record.
bool take_real(const JsonValue& o, std::string_view key, std::optional<double>& into) {
  const JsonValue* v = o.find(key);
  if (v == nullptr || v->is_null()) return true;
  if (!v->is_number()) return false;
  into = v->as_f64();
  return into.has_value();
}

// Counts are stricter than reals: a number that is not an integer, or one as_u64 cannot deliver,
// is a failure and is never rounded.
bool take_count(const JsonValue& o, std::string_view key, std::optional<std::uint64_t>& into) {
  const JsonValue* v = o.find(key);
  if (v == nullptr || v->is_null()) return true;
  const JsonNumber* n = v->if_number();
  if (n == nullptr || !n->is_integer()) return false;
  into = n->as_u64();
  return into.has_value();
}

// Keeps absent and empty apart: null leaves the optional unset, while "" sets it to an empty
// string.
bool take_opt_text(const JsonValue& o, std::string_view key, std::optional<std::string>& into) {
  const JsonValue* v = o.find(key);
  if (v == nullptr || v->is_null()) return true;
  const std::string* s = v->if_string();
  if (s == nullptr) return false;
  into = *s;
  return true;
}

std::optional<geom::Vec2> read_point(const JsonValue& v) {
  // Two spellings are accepted: [3, 4] and {"x": 3, "y": 4} both give (3, 4). The array must have
  // exactly two elements, whereas further keys in the object are ignored.
  if (const JsonArray* a = v.if_array()) {
    if (a->size() != 2 || !(*a)[0].is_number() || !(*a)[1].is_number()) return std::nullopt;
    return geom::Vec2{*(*a)[0].as_f64(), *(*a)[1].as_f64()};
  }
  const JsonValue* x = v.find("x");
  const JsonValue* y = v.find("y");
  if (x == nullptr || y == nullptr || !x->is_number() || !y->is_number()) return std::nullopt;
  return geom::Vec2{*x->as_f64(), *y->as_f64()};
}

// All or nothing: the first element that `read` rejects discards the list, so callers never see a
// shortened one. An empty array gives an engaged, empty vector, but a null under `key` gives none,
// unlike null in the field readers above.
template <class T, class Read>
std::optional<std::vector<T>> read_list(const JsonValue& reply, std::string_view key, Read read) {
  if (!reply.is_object()) return std::nullopt;
  const JsonValue* v = reply.find(key);
  const JsonArray* a = v != nullptr ? v->if_array() : nullptr;
  if (a == nullptr) return std::nullopt;
  std::vector<T> out;
  out.reserve(a->size());
  for (const JsonValue& e : *a) {
    std::optional<T> r = read(e);
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

std::optional<Glyph> read_glyph(const JsonValue& v) {
  if (!v.is_object()) return std::nullopt;
  Glyph g;
  if (const JsonValue* id = v.find("id"); id != nullptr && !id->is_null()) {
    const JsonNumber* n = id->if_number();
    const auto u = n != nullptr && n->is_integer() ? n->as_u64() : std::nullopt;
    // The range check must come before the narrowing cast; otherwise 4294967296 would wrap to 0,
    // which is also the id of a glyph that came without one.
    if (!u || *u > 0xFFFFFFFFull) return std::nullopt;
    g.id = static_cast<std::uint32_t>(*u);
  }
  if (!take_text(v, "kind", g.kind) || !take_bool(v, "dimensional", g.dimensional) ||
      !take_text(v, "name", g.name) || !take_text(v, "expr", g.expr) || !take_real(v, "value", g.value) ||
      !take_bool(v, "satisfied", g.satisfied)) {
    return std::nullopt;
  }
  if (const JsonValue* hs = v.find("handles"); hs != nullptr && !hs->is_null()) {
    const JsonArray* a = hs->if_array();
    if (a == nullptr) return std::nullopt;
    for (const JsonValue& h : *a) {
      const std::string* s = h.if_string();
      if (s == nullptr) return std::nullopt;
      g.handles.push_back(*s);
    }
  }
  // The number of anchors is not compared with the handles or the kind, and both lists may be
  // empty, so users of a glyph must check the sizes before indexing.
  if (const JsonValue* as = v.find("anchors"); as != nullptr && !as->is_null()) {
    const JsonArray* a = as->if_array();
    if (a == nullptr) return std::nullopt;
    for (const JsonValue& p : *a) {
      const std::optional<geom::Vec2> q = read_point(p);
      if (!q) return std::nullopt;
      g.anchors.push_back(*q);
    }
  }
  return g;
}

std::optional<Dof> read_dof(const JsonValue& v) {
  if (!v.is_object()) return std::nullopt;
  Dof d;
  // A missing count is accepted here and stays unset; dof_text_to then gives no text for the
  // status "under".
  if (!take_count(v, "dof", d.dof) || !take_text(v, "status", d.status)) return std::nullopt;
  if (const JsonValue* os = v.find("objects"); os != nullptr && !os->is_null()) {
    const JsonArray* a = os->if_array();
    if (a == nullptr) return std::nullopt;
    for (const JsonValue& e : *a) {
      if (!e.is_object()) return std::nullopt;
      // Built anew for each element, so a key missing from one object takes its default and not
      // the previous object's value.
      ObjectDof o;
      if (!take_text(e, "handle", o.handle) || !take_count(e, "dof", o.dof) || !take_text(e, "status", o.status)) {
        return std::nullopt;
      }
      d.objects.push_back(std::move(o));
    }
  }
  return d;
}

std::optional<Row> read_row(const JsonValue& v) {
  if (!v.is_object()) return std::nullopt;
  Row r;
  if (!take_text(v, "name", r.name) || !take_text(v, "expr", r.expr) || !take_real(v, "value", r.value) ||
      !take_opt_text(v, "error", r.error) || !take_text(v, "kind", r.kind) ||
      !take_text(v, "description", r.description)) {
    return std::nullopt;
  }
  return r;
}

std::optional<std::vector<Glyph>> read_glyphs(const JsonValue& reply) {
  return read_list<Glyph>(reply, "glyphs", read_glyph);
}

std::optional<std::vector<Row>> read_rows(const JsonValue& reply) {
  return read_list<Row>(reply, "parameters", read_row);
}

std::string trim_num(double value, int decimals) {
  std::string text = fmt_fixed(value, decimals);
  // Without a point the zeros are significant: "100" from zero decimals would otherwise shrink to
  // "1". With a point, "2.500" becomes "2.5" and "10.000" becomes "10".
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::optional<std::pair<std::string, std::uint32_t>> dof_text(std::string_view status,
                                                              std::optional<std::uint64_t> dof) {
  std::string text;
  const auto colour = dof_text_to(text, status, dof);
  if (!colour) return std::nullopt;
  return std::pair{std::move(text), *colour};
}

// The status decides first: "over" and "fully" ignore `dof`, and "fully" always shows 0. Only
// "under" needs the count, so "under" with 3 shows 3.
std::optional<std::uint32_t> dof_text_to(std::string& text, std::string_view status, std::optional<std::uint64_t> dof) {
  if (status == "over") {
    text.assign(i18n::t("Over-constrained"));
    return 0xff8a6au;
  }
  if (status == "fully") {
    i18n::format_to(text, "Degrees of freedom: {n}", {{"n", "0"}});
    return 0x4caf50u;
  }
  if (status == "under" && dof) {
    const std::string n = std::to_string(*dof);
    i18n::format_to(text, "Degrees of freedom: {n}", {{"n", n}});
    return 0x9fb6d6u;
  }
  // A reused `text` still holds its earlier contents here, so callers must test the returned
  // colour before showing it.
  return std::nullopt;
}

std::optional<std::string> expr_field(managers::TempStore& store, std::string_view identity,
                                      std::string_view current) {
  // The qualification matters: an unqualified call would find this function too, which has the
  // same name and parameters.
  return managers::expr_field(store, identity, current);
}

}  // namespace kavrel::ui::parametric
