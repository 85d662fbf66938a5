// Quick select: the candidates, the flattened property list of an entity,
// the value comparison and the two scripted commands.
//
// Call flow of qselect:
//   read parameters (operator ─► value ─► mode) ─► candidates
//   ─► per entity: type ─► layer ─► colour ─► property ─► matched | unmatched
//   ─► New / Append / Exclude ─► Session::set_selection
#include "commands/qselect/qselect.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <cmath>
#include <string>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "commands/props/props.hpp"
#include "doc/store.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::qselect {

namespace {

// Builds a selection from entities that pass a type filter, a layer, a colour and one property
// comparison, and reports which types and properties a drawing offers for such a query. Both
// commands feed entities through walk_candidates() to a visitor, so neither copies the entity
// list. Property lookups try common_property() first and build the full list of properties() when
// the name is not a common one. run_qselect() settles its parameters before the walk and sets the
// selection after it, so an error leaves the old selection in place.
constexpr std::string_view kQselectId = "qselect";

// The common entries offered first, in this order.
constexpr std::string_view kLeadingKeys[] = {"type",       "layer",  "color",  "linetype",
                                             "lineweight", "ltscale", "handle", "visible"};

std::string qs_lower_trim(std::string_view text) { return ascii_lowercase(trim_white_space(text)); }

// Expects lower-case text and does not trim it; "include" is another word for new.
std::optional<QuickSelectMode> parse_mode(std::string_view lowered) {
  if (lowered == "new" || lowered == "include") return QuickSelectMode::New;
  if (lowered == "append") return QuickSelectMode::Append;
  if (lowered == "exclude") return QuickSelectMode::Exclude;
  return std::nullopt;
}

bool qs_all_ascii(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool offerable(const JsonValue& v) { return v.is_bool() || v.is_number() || v.is_string(); }

// The value of a common property without building the whole record; none
// when the normalised name is not one of them. The common entries come first
// in the property list, so no other entry can shadow them.
std::optional<std::optional<JsonValue>> common_property(const doc::Entity& e, std::string_view normed) {
  using V = std::optional<JsonValue>;
  // The result has two levels. An outer none means the name is not a common one and the caller
  // must search the full list; an inner none means the name is known but has no value here, so the
  // search can stop. The name must already have gone through norm(): "Line-Type" arrives as
  // "linetype".
  if (normed == "type") return V(JsonValue(std::string(e.kind.type_name())));
  if (normed == "layer") return V(JsonValue(e.common.layer.str()));
  if (normed == "color") return V(JsonValue(e.common.color.name()));
  if (normed == "linetype") return V(JsonValue(e.common.linetype.str()));
  if (normed == "lineweight") return V(JsonValue(e.common.lineweight.name()));
  if (normed == "handle") return V(JsonValue(e.handle.hex()));
  if (normed == "visible") return V(JsonValue(e.common.visible));
  if (normed == "ltscale") {
    // A non-finite scale is written as null, which never enters the list.
    if (!std::isfinite(e.common.ltscale)) return V(std::nullopt);
    return V(JsonValue(e.common.ltscale));
  }
  if (normed == "transparency") {
    JsonValue t = props::transparency_value(e.common.transparency);
    if (!offerable(t)) return V(std::nullopt);
    return V(std::move(t));
  }
  return std::nullopt;
}

// Reads the selection or the current space and calls f(const Entity&) for
// every candidate found; the number of candidate handles is returned.
template <class F>
std::expected<std::size_t, EngineError> walk_candidates(const JsonValue& params, const Session& s, F&& f) {
  std::string apply = "drawing";
  if (const auto a = str_param(params, "applyTo")) apply = ascii_lowercase(*a);
  // Words beginning with "sel", or "current", mean the selection. Other words, misspelt ones
  // included, fall back to the current space, which is also what "drawing" stands for.
  const bool from_selection = (apply.size() >= 3 && apply.starts_with("sel")) || apply == "current";
  const doc::Drawing* d = s.drawing();
  if (from_selection) {
    const std::vector<doc::Handle> sel = s.selection();
    if (d == nullptr) return sel.size();
    // Handles that no longer lead to an entity are skipped but still counted: five selected
    // handles with two gone call f three times and return 5.
    for (const doc::Handle h : sel) {
      if (const doc::EntityRef e = d->entity(h)) f(*e);
    }
    return sel.size();
  }
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityStore* store = d->space(s.space());
  if (store == nullptr) return std::size_t{0};
  std::size_t n = 0;
  for (const doc::EntityRef& e : store->iter()) {
    // Entities past kMaxScan are neither visited nor counted, so a result may cover just the first
    // part of a very large space.
    if (n == kMaxScan) break;
    ++n;
    f(*e);
  }
  return n;
}

JsonValue selection_reply(const Session& s) {
  // Read back from the session, so the reply describes the whole selection now in force, not the
  // matches of the last query alone.
  const std::vector<doc::Handle> sel = s.selection();
  JsonArray handles;
  handles.reserve(sel.size());
  for (const doc::Handle h : sel) handles.emplace_back(h.hex());
  JsonObject out;
  out.set("handles", JsonValue(std::move(handles)));
  out.set("message", JsonValue(std::to_string(sel.size()) + " item(s) selected"));
  out.set("selected", JsonValue(sel.size()));
  return JsonValue(std::move(out));
}

// The query side of a comparison, worked out once per command: its number,
// trimmed text, colour and lower-case text; colours read from entity texts
// are remembered (few distinct names recur over many objects).
class Query {
 public:
  // The initialisers depend on one another, and members are built in the order of their
  // declaration: text_ needs b_, and trimmed_ is a view into text_. Moving the fields around would
  // read members not yet built.
  explicit Query(JsonValue b)
      : b_(std::move(b)),
        num_(as_num(b_)),
        text_(as_text(b_)),
        trimmed_(trim_white_space(text_)),
        lower_(unicode_lowercase(text_)) {
    colour_ = doc::Color::parse(trimmed_);
  }
  // Holds a view into its own text.
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool test(const JsonValue& a, Operator op) {
    switch (op) {
      case Operator::Equal: return equal(a);
      case Operator::NotEqual: return !equal(a);
      case Operator::Greater:
      case Operator::Less: {
        // Numbers are compared as numbers when the query has a numeric reading too. A string
        // property takes the text path even if it looks numeric, so "10" is less than "9" there.
        if (a.is_number()) {
          const auto x = as_num(a);
          if (x && num_) return op == Operator::Greater ? *x > *num_ : *x < *num_;
        }
        const std::string ta = unicode_lowercase(as_text(a));
        return op == Operator::Greater ? ta > lower_ : ta < lower_;
      }
      // Spaces around the pattern are dropped, while those in the entity's text count.
      case Operator::Wildcard: return wildcard(trimmed_, as_text(a));
    }
    std::unreachable();
  }

 private:
  bool equal(const JsonValue& a) {
    if (a.is_number()) {
      const auto x = as_num(a);
      // The tolerance is absolute up to 1 and relative above it: 1e-9 around 0.5, but 1e-6 around
      // 1000. Greater and Less have no tolerance, so 5.0000000001 is both equal to 5 and greater
      // than 5.
      if (x && num_) return std::abs(*x - *num_) <= 1e-9 * std::max({1.0, std::abs(*x), std::abs(*num_)});
    }
    const std::string* direct = a.if_string();
    // A string is compared through a view without a copy; other values need ta, which must live as
    // long as text.
    const std::string ta = direct != nullptr ? std::string() : as_text(a);
    const std::string_view text = direct != nullptr ? std::string_view(*direct) : std::string_view(ta);
    if (ascii_iequals(text, trimmed_)) return true;
    // Past this point the texts differ, and a match is still possible when both parse to the same
    // colour under different spellings.
    if (!colour_) return false;
    auto it = colours_.find(text);
    if (it == colours_.end()) {
      // Keeps the memory bounded: once the map holds 4097 names it is emptied before the next one
      // goes in. Texts that are no colour are stored as well, so they are not parsed again at each
      // entity.
      if (colours_.size() > 4096) colours_.clear();
      it = colours_.emplace(std::string(text), doc::Color::parse(text)).first;
    }
    return it->second && *it->second == *colour_;
  }

  struct Hash {
    using is_transparent = void;
    // Together with std::equal_to<>, this lets the map be searched by string_view without building
    // a std::string for each lookup.
    std::size_t operator()(std::string_view v) const noexcept { return std::hash<std::string_view>{}(v); }
  };

  JsonValue b_;
  std::optional<double> num_;
  std::string text_;
  std::string_view trimmed_;
  std::string lower_;
  std::optional<doc::Color> colour_;
  std::unordered_map<std::string, std::optional<doc::Color>, Hash, std::equal_to<>> colours_;
};

// Type filters answered once per kind (a proxy's record name varies).
class TypeFilter {
 public:
  // The filter is kept as a view, so the parameters it came from must outlive this object.
  explicit TypeFilter(std::optional<std::string_view> filter) : filter_(filter) {}
  bool matches(const doc::EntityKind& kind) {
    const auto id = static_cast<std::size_t>(kind.id());
    if (kind.id() == doc::KindId::Unknown) return type_matches(kind, filter_);
    if (!known_[id]) known_[id] = type_matches(kind, filter_);
    return *known_[id];
  }

 private:
  std::optional<std::string_view> filter_;
  // Indexed by kind id; an empty entry means the kind has not been tested yet, which differs from
  // a stored false.
  std::array<std::optional<bool>, doc::kKindCount> known_{};
};

}  // namespace

// [SECTION] Rows

std::span<const CommandSpec> specs() {
  // Built on the first call and kept for the life of the program, so the returned span stays
  // valid.
  static const std::vector<CommandSpec> rows = [] {
    CommandSpec q;
    q.id = "qselect";
    q.label = "Quick Select...";
    q.menu = {"Edit", "Quick Select..."};
    q.aliases = {"qs"};
    q.params =
        "{type?: \"Line\"|\"Circle\"|..., property?, operator?: \"=\"|\"!=\"|\">\"|\"<\"|\"*\" "
        "(wildcard), value?, mode?: new|append|exclude, applyTo?: drawing|selection, layer?, "
        "color?} \u2192 selected handles";
    q.available = has_doc;
    q.run = run_qselect;
    CommandSpec info;
    info.id = "qselect.info";
    info.label = "Quick Select Properties";
    info.params =
        "{applyTo?: drawing|selection, type?} \u2192 object types with counts and the properties "
        "available for `type`";
    info.available = has_doc;
    info.run = run_info;
    return std::vector<CommandSpec>{q, info};
  }();
  return rows;
}

// [SECTION] Texts and values

std::optional<Operator> parse_operator(std::string_view text) {
  const std::string t = qs_lower_trim(text);
  if (t == "=" || t == "==" || t == "eq" || t == "equals") return Operator::Equal;
  if (t == "!=" || t == "<>" || t == "ne" || t == "notequal" || t == "not equal") return Operator::NotEqual;
  if (t == ">" || t == "gt" || t == "greater" || t == "greater than") return Operator::Greater;
  if (t == "<" || t == "lt" || t == "less" || t == "less than") return Operator::Less;
  if (t == "*" || t == "like" || t == "wildcard" || t == "wildcard match") return Operator::Wildcard;
  return std::nullopt;
}

std::string norm(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto c = utf8_next(text, pos);
    // Dropping spaces, hyphens and underscores makes "Line Type", "line-type" and "LINE_TYPE" the
    // same key, "linetype". Bytes that do not decode are kept as they are.
    if (c && (is_white_space(*c) || *c == '-' || *c == '_')) continue;
    kept.append(text.substr(start, pos - start));
  }
  return unicode_lowercase(kept);
}

std::optional<double> as_num(const JsonValue& v) {
  std::optional<double> r;
  // Booleans read as 1 and 0. A string is tried as a distance first and as a plain real second.
  // Null, arrays, objects and non-finite results give none, which sends comparisons to the text
  // path.
  if (const bool* b = v.if_bool()) r = *b ? 1.0 : 0.0;
  if (v.is_number()) r = v.as_f64();
  if (const std::string* s = v.if_string()) {
    const std::string_view t = trim_white_space(*s);
    r = units::parse_distance(t);
    if (!r) r = parse_real(t);
  }
  if (r && !std::isfinite(*r)) return std::nullopt;
  return r;
}

std::string as_text(const JsonValue& v) {
  // A boolean property is therefore matched by "yes" or "no" in either case, or by a boolean
  // value, but not by "1" or "true".
  if (const bool* b = v.if_bool()) return *b ? "Yes" : "No";
  if (const std::string* s = v.if_string()) return *s;
  return to_json(v);
}

bool compare(const JsonValue& a, Operator op, const JsonValue& b) {
  // Prepares the query side anew at each call; a loop over entities should hold one Query instead,
  // as run_qselect() does.
  Query q(b);
  return q.test(a, op);
}


bool wildcard(std::string_view pattern, std::string_view text) {
  // Matching can go back over the text once per star step, so both lengths are capped to bound the
  // work. The caps count code points after lower-casing, and the result is judged on the shortened
  // forms.
  constexpr std::size_t kPatternChars = 1024;
  constexpr std::size_t kTextChars = 4096;
  const auto points = [](std::string_view s, std::size_t limit) {
    // Pure ASCII text takes the cheaper lower-casing.
    const std::string lower = qs_all_ascii(s) ? ascii_lowercase(s) : unicode_lowercase(s);
    std::vector<char32_t> out;
    std::size_t pos = 0;
    while (pos < lower.size() && out.size() < limit) out.push_back(utf8_next(lower, pos).value_or(U'\uFFFD'));
    return out;
  };
  const std::vector<char32_t> p = points(pattern, kPatternChars);
  const std::vector<char32_t> t = points(text, kTextChars);
  // One remembered star: the last '*' and the text position it stands at.
  std::size_t pi = 0;
  std::size_t ti = 0;
  // Empty until a star is met. A later star replaces an earlier one, because whatever the earlier
  // one took already leads to a valid match up to that point.
  std::optional<std::size_t> star;
  std::size_t mark = 0;
  while (ti < t.size()) {
    bool matched = false;
    if (pi < p.size()) {
      if (p[pi] == U'#') {
        // The pattern has no escape character: '#' stands for one digit from 0 to 9, and a literal
        // '#' in the text can be met by '?' or '*'.
        matched = t[ti] >= U'0' && t[ti] <= U'9';
      } else if (p[pi] == U'*') {
        // The star takes nothing at first. It is tested before plain equality, so a '*' in the
        // text cannot use it up as an ordinary character.
        star = pi++;
        mark = ti;
        continue;
      } else {
        matched = p[pi] == U'?' || p[pi] == t[ti];
      }
    }
    if (matched) {
      ++pi;
      ++ti;
      continue;
    }
    if (!star) return false;
    // Lets the last star take one more character and retries what follows it. With "a*c" on
    // "abcc", the star first takes "b", the first "c" matches but text remains, so the star grows
    // to "bc" and the final "c" completes the match.
    ti = ++mark;
    pi = *star + 1;
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // Stars left at the end match nothing, so "ab*" accepts "ab"; other leftovers mean the text was
  // too short. An empty pattern matches an empty text alone.
  return pi == p.size();
}

// [SECTION] Kinds and property lists

std::string_view record_name(const doc::EntityKind& kind) {
  using doc::KindId;
  // A new kind needs a case here, as falling out of the switch is undefined behaviour.
  switch (kind.id()) {
    case KindId::Line: return "LINE";
    case KindId::Point: return "POINT";
    case KindId::Circle: return "CIRCLE";
    case KindId::Arc: return "ARC";
    case KindId::Ellipse: return "ELLIPSE";
    case KindId::LwPolyline: return "LWPOLYLINE";
    case KindId::Polyline3d: return "POLYLINE";
    case KindId::Spline: return "SPLINE";
    case KindId::Helix: return "HELIX";
    case KindId::Ray: return "RAY";
    case KindId::XLine: return "XLINE";
    case KindId::Text: return "TEXT";
    case KindId::MText: return "MTEXT";
    case KindId::AttDef: return "ATTDEF";
    case KindId::Insert: return "INSERT";
    case KindId::Dimension: return "DIMENSION";
    case KindId::MLine: return "MLINE";
    case KindId::Leader: return "LEADER";
    case KindId::MLeader: return "MULTILEADER";
    case KindId::Hatch: return "HATCH";
    case KindId::Solid: return "SOLID";
    case KindId::Trace: return "TRACE";
    case KindId::Face3d: return "3DFACE";
    case KindId::Region: return "REGION";
    case KindId::Viewport: return "VIEWPORT";
    case KindId::Image: return "IMAGE";
    case KindId::Wipeout: return "WIPEOUT";
    case KindId::Table: return "ACAD_TABLE";
    case KindId::Tolerance: return "TOLERANCE";
    // This view points into the entity's own record and lives no longer than it; the other results
    // are literals.
    case KindId::Unknown: return kind.get_if<doc::Unknown>()->dxf_type;
  }
  std::unreachable();
}

bool type_matches(const doc::EntityKind& kind, std::optional<std::string_view> filter) {
  // No filter, a blank one, "*", "all" and "multiple" accept every kind. Other filters must equal
  // the whole type name or record name, ignoring ASCII case; a star inside a longer word is not a
  // wildcard.
  if (!filter) return true;
  const std::string_view f = trim_white_space(*filter);
  if (f.empty() || f == "*" || ascii_iequals(f, "all") || ascii_iequals(f, "multiple")) return true;
  return ascii_iequals(f, kind.type_name()) || ascii_iequals(f, record_name(kind));
}

std::vector<std::pair<std::string, JsonValue>> properties(const doc::Drawing& d, const doc::Entity& e) {
  std::vector<std::pair<std::string, JsonValue>> out;
  const JsonValue rec = props::entity_props(d, e);
  const JsonObject* obj = rec.if_object();
  if (obj == nullptr) return out;
  std::unordered_set<std::string> seen;
  const auto offer = [&](std::string name, const JsonValue& v) {
    // Tested before the name is noted, so a null or nested value does not block a later entry of
    // the same normalised name.
    if (!offerable(v)) return;
    // The first entry wins, which makes the order of the three passes below a rule: leading keys,
    // then other record members, then geometry fields. A geometry field whose normalised name is
    // already taken is dropped.
    if (!seen.insert(norm(name)).second) return;
    out.emplace_back(std::move(name), v);
  };
  for (const std::string_view key : kLeadingKeys) {
    if (const JsonValue* v = obj->find(key)) offer(std::string(key), *v);
  }
  // The pointers here and in fields refer into rec, which must stay alive and unchanged until the
  // end.
  std::vector<const JsonMember*> rest;
  for (const JsonMember& m : *obj) {
    if (m.key == "bounds" || m.key == "geometry") continue;
    if (std::ranges::find(kLeadingKeys, std::string_view(m.key)) != std::end(kLeadingKeys)) continue;
    rest.push_back(&m);
  }
  // Sorted by key so that the list does not depend on the order in which the record was written.
  std::ranges::sort(rest, {}, [](const JsonMember* m) { return std::string_view(m->key); });
  for (const JsonMember* m : rest) offer(m->key, m->value);
  const JsonValue* geometry = obj->find("geometry");
  if (geometry == nullptr || !geometry->is_object()) return out;
  std::vector<const JsonMember*> fields;
  for (const JsonMember& m : *geometry->if_object()) {
    if (m.key != "type") fields.push_back(&m);
  }
  std::ranges::sort(fields, {}, [](const JsonMember* m) { return std::string_view(m->key); });
  for (const JsonMember* m : fields) {
    if (const JsonObject* p = m->value.if_object()) {
      // Points are flattened by axis: center {x: 1, y: 2} gives centerX = 1 and centerY = 2, with
      // no centerZ. Nested objects without these members add nothing.
      for (const std::string_view axis : {"x", "y", "z"}) {
        if (const JsonValue* c = p->find(axis)) offer(m->key + ascii_uppercase(axis), *c);
      }
      continue;
    }
    offer(m->key, m->value);
  }
  return out;
}

std::optional<JsonValue> property(const doc::Drawing& d, const doc::Entity& e, std::string_view name) {
  const std::string wanted = norm(name);
  // A common name is answered without building the whole record; an inner none goes back to the
  // caller as "no such value".
  if (auto common = common_property(e, wanted)) return std::move(*common);
  for (auto& [key, value] : properties(d, e)) {
    if (norm(key) == wanted) return std::move(value);
  }
  return std::nullopt;
}

// [SECTION] Candidates

std::expected<std::vector<doc::Handle>, EngineError> candidates(const JsonValue& params, const Session& s) {
  std::string apply = "drawing";
  if (const auto a = str_param(params, "applyTo")) apply = ascii_lowercase(*a);
  // Uses the same applyTo rule as walk_candidates(), so the two have to change together. The
  // selection is returned as it stands, even without a drawing.
  if ((apply.size() >= 3 && apply.starts_with("sel")) || apply == "current") return s.selection();
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Handle> out;
  for (const doc::EntityRef& e : space_entities(s)) out.push_back(e->handle);
  return out;
}

std::vector<doc::EntityRef> space_entities(const Session& s) {
  std::vector<doc::EntityRef> out;
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return out;
  const doc::EntityStore* store = d->space(s.space());
  if (store == nullptr) return out;
  // Reserves no more than the scan limit, however large the store is.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(store->size(), kMaxScan)));
  for (const doc::EntityRef& e : store->iter()) {
    if (out.size() == kMaxScan) break;
    out.push_back(e);
  }
  return out;
}

// [SECTION] Scripted commands

std::expected<JsonValue, EngineError> run_qselect(Session& s, const JsonValue& params) {
  const std::optional<std::string_view> type = str_param(params, "type");
  std::optional<Operator> op;
  if (const auto text = str_param(params, "operator")) {
    op = parse_operator(*text);
    if (!op) return std::unexpected(bad(kQselectId, "unknown operator `" + std::string(*text) + "` (use =, !=, >, <, *)"));
  }
  const std::optional<std::string_view> prop = str_param(params, "property");
  const JsonValue* value = params.is_object() ? params.find("value") : nullptr;
  // A wildcard without a value is allowed because the query then falls back to "*", which matches
  // all texts. Leaving out the operator does not qualify, although it later defaults to Equal.
  if (prop && value == nullptr && op != Operator::Wildcard) {
    return std::unexpected(bad(kQselectId, "`value` is required with `property`"));
  }
  QuickSelectMode mode = QuickSelectMode::New;
  if (const auto text = str_param(params, "mode")) {
    const std::string lowered = ascii_lowercase(*text);
    const auto m = parse_mode(lowered);
    if (!m) return std::unexpected(bad(kQselectId, "unknown mode `" + lowered + "` (use new, append or exclude)"));
    mode = *m;
  }
  const std::optional<std::string_view> layer = str_param(params, "layer");
  const JsonValue* color = params.is_object() ? params.find("color") : nullptr;
  // An explicit null means the same as leaving the colour out.
  if (color != nullptr && color->is_null()) color = nullptr;
  if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());

  Query query(value != nullptr ? *value : JsonValue("*"));
  std::optional<Query> colour_query;
  // Built in place, since a Query cannot be copied.
  if (color != nullptr) colour_query.emplace(*color);
  TypeFilter types(type);
  const Operator test_op = op.value_or(Operator::Equal);
  const std::string wanted = prop ? norm(*prop) : std::string();
  // "Object Type" is accepted as a property name here and compared with the entity's type name.
  const bool by_type = wanted == "objecttype";
  const doc::Drawing& d = *s.drawing();
  std::vector<doc::Handle> matched;
  std::vector<doc::Handle> unmatched;
  const auto visit = [&](const doc::Entity& e) {
    // Entities of other types land in neither list, so Exclude works within the type: with type
    // Line and layer A it selects the lines that are not on A, and no circles.
    if (!types.matches(e.kind)) return;
    bool pass = true;
    if (layer && !ascii_iequals(e.common.layer, *layer)) pass = false;
    if (pass && colour_query) pass = colour_query->test(JsonValue(e.common.color.name()), Operator::Equal);
    if (pass && prop) {
      if (by_type) {
        pass = query.test(JsonValue(std::string(e.kind.type_name())), test_op);
      } else if (auto common = common_property(e, wanted)) {
        // An entity without the property fails whatever the operator. A line asked for radius != 5
        // therefore counts as unmatched.
        pass = *common && query.test(**common, test_op);
      } else {
        const auto v = property(d, e, *prop);
        pass = v && query.test(*v, test_op);
      }
    }
    (pass ? matched : unmatched).push_back(e.handle);
  };
  auto walked = walk_candidates(params, s, visit);
  if (!walked) return std::unexpected(walked.error());

  std::vector<doc::Handle> next;
  switch (mode) {
    case QuickSelectMode::New:
      next = std::move(matched);
      break;
    case QuickSelectMode::Exclude:
      next = std::move(unmatched);
      break;
    case QuickSelectMode::Append: {
      // The old selection keeps its order and new matches follow: {1, 2} with matches {2, 3}
      // becomes {1, 2, 3}.
      next = s.selection();
      std::unordered_set<std::uint64_t> have;
      for (const doc::Handle h : next) have.insert(h.value);
      for (const doc::Handle h : matched) {
        if (have.insert(h.value).second) next.push_back(h);
      }
      break;
    }
  }
  s.set_selection(std::move(next));
  return selection_reply(s);
}

std::expected<JsonValue, EngineError> run_info(Session& s, const JsonValue& params) {
  constexpr std::size_t kMaxNames = 200;
  const std::optional<std::string_view> type = str_param(params, "type");
  const doc::Drawing* d = s.drawing();
  std::vector<std::pair<std::string, std::size_t>> types;
  // The row of each kind's type name, once met.
  std::array<std::optional<std::size_t>, doc::kKindCount> type_row{};
  std::vector<std::string> names;
  std::unordered_set<std::string> have_names;
  TypeFilter filter(type);
  // Objects whose records have the same shape offer the same names: one
  // record per shape is built, not one per object.
  std::unordered_set<std::string> shapes;
  std::string shape;
  const auto visit = [&](const doc::Entity& e) {
    const auto kind = static_cast<std::size_t>(e.kind.id());
    // Stores a position rather than an iterator or pointer, because types may reallocate as rows
    // are added.
    std::optional<std::size_t>& row = type_row[kind];
    if (!row) {
      const std::string_view tn = e.kind.type_name();
      // Kinds that share a type name also share one row.
      auto it = std::ranges::find(types, tn, [](const auto& t) { return std::string_view(t.first); });
      if (it == types.end()) it = types.emplace(types.end(), std::string(tn), 0);
      row = static_cast<std::size_t>(it - types.begin());
    }
    // Counted before the filter is applied, so the type list covers all visited entities while the
    // property names follow `type`.
    ++types[*row].second;
    // The limit is checked per entity, not per name, so the last entity examined can carry the
    // list beyond 200.
    if (names.size() >= kMaxNames || !filter.matches(e.kind)) return;
    shape.clear();
    // The kind is part of the key, which keeps records of different kinds apart even if the rest
    // of their shape text agrees.
    shape.push_back(static_cast<char>(kind));
    props::entity_props_shape(e, shape);
    if (!shapes.insert(shape).second) return;
    for (auto& [name, v] : properties(*d, e)) {
      if (name == "handle" || have_names.contains(name)) continue;
      have_names.insert(name);
      names.push_back(std::move(name));
    }
  };
  // Must come before the walk: over a selection, walk_candidates() reports no error when there is
  // no drawing, and visit dereferences d.
  if (d == nullptr) {
    auto c = candidates(params, s);
    if (!c) return std::unexpected(c.error());
    return std::unexpected(EngineError::no_document());
  }
  auto walked = walk_candidates(params, s, visit);
  if (!walked) return std::unexpected(walked.error());
  // Sorting breaks the positions held in type_row, so it has to wait until the walk is over.
  std::ranges::stable_sort(types, {}, [](const auto& t) { return std::string_view(t.first); });
  JsonArray type_list;
  for (auto& [name, count] : types) {
    type_list.emplace_back(JsonObject{{"count", count}, {"type", std::move(name)}});
  }
  JsonArray name_list;
  for (std::string& n : names) name_list.emplace_back(std::move(n));
  // For a selection this count includes handles that lead to no entity, so it can exceed the sum
  // of the type counts.
  return JsonValue(JsonObject{{"count", *walked},
                              {"operators", JsonArray{"=", "!=", ">", "<", "*"}},
                              {"properties", std::move(name_list)},
                              {"types", std::move(type_list)}});
}

}  // namespace kavrel::commands::qselect
