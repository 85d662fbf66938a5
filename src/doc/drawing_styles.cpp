// Current styles and annotation scales of a drawing, how annotative objects
// are drawn, and the DIM header variables against the current dimension style.
#include <cmath>

#include "base/utf8.hpp"
#include "doc/anno.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"

namespace kavrel::doc {
namespace {

// Finds the current multiline style, annotation scale and dimension style from header variables,
// decides how annotative entities are drawn, and compares or aligns the header's DIM variables
// with the current dimension style. The dimension part pairs each variable with a style field
// through dim_variables() and works on the style's JSON form. dim_overrides only reads the
// differences, whereas sync_dim_vars overwrites the variables with the style's values. Overrides
// that are still needed must therefore be collected before syncing.
bool positive_finite(double v) noexcept { return std::isfinite(v) && v > 0; }

// Only the requested name is trimmed; stored names are compared as they are, and the first match
// wins.
template <class T>
const T* find_trimmed(const std::vector<T>& list, std::string_view name) {
  const std::string_view key = trim_white_space(name);
  for (const T& r : list) {
    if (ascii_iequals(r.name, key)) return &r;
  }
  return nullptr;
}

// Fields whose values are names: equal when they match ignoring case.
bool is_name_field(std::string_view field) {
  static constexpr std::string_view kNames[] = {"textStyle",   "arrowBlock",   "arrowBlock1",  "arrowBlock2",
                                                "dimLinetype", "extLinetype1", "extLinetype2", "leaderArrowBlock"};
  for (std::string_view n : kNames) {
    if (n == field) return true;
  }
  return false;
}

// For name fields "STANDARD" equals "Standard". If either side is not a string, such as a null,
// plain equality decides.
bool same_value(std::string_view field, const JsonValue& a, const JsonValue& b) {
  if (is_name_field(field)) {
    const auto sa = a.as_string();
    const auto sb = b.as_string();
    if (sa && sb) return ascii_iequals(*sa, *sb);
  }
  return a == b;
}

// The style's value converted to the kind the header variable has; none
// when it cannot keep that kind.
std::optional<HVal> converted(const HVal& old, const JsonValue& v) {
  switch (old.kind()) {
    case HVal::Kind::Int: {
      // Flags are stored in the header as integers, so true becomes 1 and false 0.
      if (const bool* b = v.if_bool()) return HVal::from_int(*b ? 1 : 0);
      const JsonNumber* n = v.if_number();
      if (n == nullptr) return std::nullopt;
      if (n->is_integer()) {
        if (const auto i = n->as_i64()) return HVal::from_int(*i);
        return std::nullopt;  // beyond the signed range
      }
      const double r = n->as_f64();
      // Whole-valued reals are accepted: 3.0 becomes 3, while 2.5 gives none. The limit of 1e15
      // lies below 2^53, so the cast is exact and in range; it also rejects infinities, and NaN
      // fails the first comparison.
      if (std::trunc(r) == r && std::fabs(r) < 1e15) return HVal::from_int(static_cast<std::int64_t>(r));
      return std::nullopt;
    }
    case HVal::Kind::Real:
      if (const JsonNumber* n = v.if_number()) return HVal::from_real(n->as_f64());
      return std::nullopt;
    case HVal::Kind::Str:
      if (const std::string* s = v.if_string()) return HVal::from_str(*s);
      return std::nullopt;
    case HVal::Kind::Point:
      // No style value is turned into a point, so sync_dim_vars removes a point variable it meets.
      return std::nullopt;
  }
  std::unreachable();
}

}  // namespace

double anno_factor(const AnnoScale& scale) noexcept {
  if (!positive_finite(scale.paper_units) || !positive_finite(scale.drawing_units)) return 1.0;
  // One paper unit standing for 48 drawing units gives 48.
  const double f = scale.drawing_units / scale.paper_units;
  // Two usable inputs can still overflow or underflow: 1e300 / 1e-300 is infinite, which falls
  // back to 1.
  return positive_finite(f) ? f : 1.0;
}

const MLineStyle* Drawing::mline_style(std::string_view name) const { return find_trimmed(*mline_styles, name); }

MLineStyle Drawing::current_mline_style() const {
  const std::string name = header->str("CMLSTYLE", "STANDARD");
  if (const MLineStyle* s = mline_style(name)) return *s;
  // Reached when CMLSTYLE names a style the list lacks; the default in the header lookup covers
  // only an unset variable.
  if (const MLineStyle* s = find_trimmed(*mline_styles, "STANDARD")) return *s;
  return MLineStyle{};
}

const AnnoScale* Drawing::anno_scale(std::string_view name) const { return find_trimmed(*anno_scales, name); }

AnnoScale Drawing::current_anno_scale() const {
  const std::string name = header->str("CANNOSCALE", "1:1");
  const AnnoScale* s = anno_scale(name);
  // These are the checks anno_factor makes, so for the scale returned here anno_factor gives its
  // true quotient and not the fallback of 1.
  if (s != nullptr && positive_finite(s->paper_units) && positive_finite(s->drawing_units) &&
      positive_finite(s->drawing_units / s->paper_units)) {
    return *s;
  }
  return AnnoScale("1:1", 1.0, 1.0);
}

const DimStyle* Drawing::current_dim_style() const { return dim_style(header->str("DIMSTYLE", "Standard")); }

bool Drawing::annotative_by_style(const Entity& e) const {
  // The id tells which alternative is held, so each case dereferences its get_if result without a
  // null test. A case must ask for the type that belongs to its id.
  switch (e.kind.id()) {
    case KindId::Text: {
      const TextStyle* s = text_style(e.kind.get_if<Text>()->style);
      return s != nullptr && s->annotative;
    }
    case KindId::MText: {
      const TextStyle* s = text_style(e.kind.get_if<MText>()->style);
      return s != nullptr && s->annotative;
    }
    case KindId::Dimension: {
      const DimStyle* s = dim_style(e.kind.get_if<Dimension>()->style);
      return s != nullptr && s->annotative;
    }
    case KindId::MLeader: {
      const MLeaderStyle* s = mleader_style(e.kind.get_if<MLeader>()->style);
      return s != nullptr && s->annotative;
    }
    case KindId::Insert: {
      const Cow<Block>& b = block(e.kind.get_if<Insert>()->block);
      return b && b->annotative;
    }
    case KindId::Hatch: {
      // Hatches have no style to ask, so the header decides; a variable that is missing or has no
      // integer value means not annotative.
      const HVal* v = header->get("HPANNOTATIVE");
      if (v == nullptr) return false;
      const auto i = v->as_i64();
      return i && *i != 0;
    }
    default:
      return false;
  }
}

AnnoDraw Drawing::anno_draw(const Entity& e) const {
  if (e.common.anno_scales().empty()) return AnnoDraw::as_stored();
  if (!anno::is_annotative_kind(e.kind.id())) return AnnoDraw::as_stored();
  // Annotative objects in paper space are drawn at 1:1.
  if (!model->chunk_id(e.handle)) {
    // Searched only when model space lacks the handle. An entity found in no layout either, such
    // as one inside a block, goes on to be scaled like a model space entity.
    for (const Layout& l : *layouts) {
      if (l.entities.chunk_id(e.handle)) return AnnoDraw::scaled(1.0);
    }
  }
  const double c = anno_factor(current_anno_scale());
  const HVal* all = header->get("ANNOALLVISIBLE");
  const auto all_value = all != nullptr ? all->as_i64() : std::nullopt;
  // Counts as on when the variable is missing or has no integer value; only an explicit 0 hides
  // objects without a matching scale.
  const bool all_visible = !all_value || *all_value != 0;
  for (const AnnoScale& s : e.common.anno_scales()) {
    const double f = anno_factor(s);
    // Scales match by factor and not by name, so 2 paper to 96 drawing units matches 1 to 48. The
    // tolerance is relative, about 4.8e-8 at a factor of 48, to absorb rounding in the quotients.
    if (std::fabs(f - c) <= 1e-9 * std::fmax(std::fmax(f, c), 1e-12)) return AnnoDraw::scaled(c);
  }
  // The object's first scale stands in for the missing one; front() has an element because an
  // empty list returned at the top.
  if (all_visible) return AnnoDraw::scaled(anno_factor(e.common.anno_scales().front()));
  return AnnoDraw::hidden();
}

JsonObject Drawing::dim_overrides() const {
  JsonObject out;
  const DimStyle* style = current_dim_style();
  if (style == nullptr) return out;
  const JsonValue base = to_json_value(*style);
  for (const DimVar& row : dim_variables()) {
    const HVal* v = header->get(row.dim);
    // A variable the header lacks is no override.
    if (v == nullptr) continue;
    // Each row starts from a fresh copy of the style, so one variable's value cannot affect the
    // comparison of another.
    DimStyle changed = *style;
    JsonObject one;
    one.set(std::string(row.field), v->serialize());
    // A non-empty result from apply_fields drops the row, leaving the style's own value in force.
    if (!changed.apply_fields(one).empty()) continue;
    const JsonValue changed_json = to_json_value(changed);
    // The value is read back from the changed style, so both sides are compared in the form the
    // style writes and not in the header's.
    const JsonValue* value = changed_json.find(row.field);
    if (value == nullptr) continue;
    const JsonValue* was = base.find(row.field);
    if (was != nullptr && same_value(row.field, *value, *was)) continue;
    out.set(std::string(row.field), *value);
  }
  return out;
}

void Drawing::sync_dim_vars() {
  const DimStyle* style = current_dim_style();
  if (style == nullptr) return;
  const JsonValue json = to_json_value(*style);
  for (const DimVar& row : dim_variables()) {
    // Fetched anew for each row, because a write in an earlier row may have replaced the header
    // with a private copy.
    const HVal* old = header->get(row.dim);
    if (old == nullptr) continue;
    const JsonValue* v = json.find(row.field);
    std::optional<HVal> next = v != nullptr ? converted(*old, *v) : std::nullopt;
    if (next) {
      // An equal value is not written, so a header already in step stays shared.
      if (*next != *old) header.mut().set(row.dim, std::move(*next));
    } else {
      // Covers both a field missing from the style's JSON and a value converted() cannot keep in
      // the variable's kind.
      header.mut().remove(row.dim);
    }
  }
}

}  // namespace kavrel::doc
