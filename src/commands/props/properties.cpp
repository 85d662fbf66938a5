// The property record of an entity (common properties, kind data, measured
// values) and PROPERTIES, which lists the records of the targets or, with
// nothing to describe, the settings new objects get.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "color/color_json.hpp"
#include "commands/props/props.hpp"
#include "doc/anno.hpp"
#include "doc/entity_fields.hpp"
#include "doc/entity_json.hpp"
#include "doc/extents.hpp"
#include "doc/json_backend.hpp"
#include "doc/property_json.hpp"
#include "engine/session.hpp"
#include "geom/curve.hpp"

namespace kavrel::commands::props {

namespace {

constexpr double kDegPerRad = 57.29577951308232;

JsonValue finite_or_null(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

std::uint16_t low_bits16(std::int64_t v) noexcept { return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v)); }

// The header variable's real view, else the fallback (also for points and
// non-finite values).
double header_real(const doc::Header& h, std::string_view name, double fallback) {
  const doc::HVal* v = h.get(name);
  if (v == nullptr) return fallback;
  const auto r = v->as_f64();
  return r && std::isfinite(*r) ? *r : fallback;
}

std::string header_text(const doc::Header& h, std::string_view name, std::string_view fallback) {
  const doc::HVal* v = h.get(name);
  return v != nullptr && v->if_str() != nullptr ? *v->if_str() : std::string(fallback);
}

JsonValue current_settings(const doc::Drawing& d) {
  const doc::Header& h = *d.header;
  doc::Color color = doc::Color::by_layer();
  if (const doc::HVal* v = h.get("CECOLOR")) {
    const std::uint16_t c = low_bits16(v->as_i64().value_or(256));
    if (c == 0) color = doc::Color::by_block();
    if (c >= 1 && c <= 255) color = doc::Color::from_index(static_cast<std::uint8_t>(c));
  }
  doc::Lineweight lw = doc::Lineweight::by_layer();
  if (const doc::HVal* v = h.get("CELWEIGHT")) {
    if (const auto i = v->as_i64()) {
      const auto w = static_cast<std::int16_t>(low_bits16(*i));
      if (w == -3) lw = doc::Lineweight::default_weight();
      if (w == -2) lw = doc::Lineweight::by_block();
      if (w >= 0 && w <= 211) lw = doc::Lineweight::mm100(static_cast<std::uint16_t>(w));
    }
  }
  return JsonValue(JsonObject{
      {"selection", "No selection"},
      {"color", color.name()},
      {"layer", header_text(h, "CLAYER", "0")},
      {"linetype", header_text(h, "CELTYPE", "ByLayer")},
      {"linetypeScale", header_real(h, "CELTSCALE", 1.0)},
      {"lineweight", lw.name()},
      {"textStyle", header_text(h, "TEXTSTYLE", "Standard")},
      {"dimStyle", header_text(h, "DIMSTYLE", "Standard")},
      {"textHeight", header_real(h, "TEXTSIZE", 0.2)},
  });
}

bool shows_annotative(doc::KindId id) {
  using doc::KindId;
  return id == KindId::Text || id == KindId::MText || id == KindId::Insert || id == KindId::Dimension ||
         id == KindId::MLeader || id == KindId::Hatch;
}

// The measured values of the kinds that have them; each an optional member.
struct Measures {
  std::optional<double> angle, arc_length, area, circumference, diameter, length, total_angle;
};

Measures measures_of(const doc::EntityKind& kind) {
  Measures m;
  if (const auto* l = kind.get_if<doc::Line>()) {
    const double dx = l->b.x - l->a.x;
    const double dy = l->b.y - l->a.y;
    m.length = std::hypot(dx, dy);
    m.angle = norm_angle(std::atan2(dy, dx)) * kDegPerRad;
  } else if (const auto* c = kind.get_if<doc::Circle>()) {
    m.diameter = 2 * c->radius;
    m.circumference = 2 * std::numbers::pi * c->radius;
    m.area = std::numbers::pi * c->radius * c->radius;
  } else if (const auto* a = kind.get_if<doc::Arc>()) {
    const double raw = norm_angle(a->end - a->start);
    const bool full = raw <= 1e-9;
    m.arc_length = a->radius * (full ? 2 * std::numbers::pi : raw);
    m.total_angle = full ? 360.0 : raw * kDegPerRad;
  } else if (const auto* p = kind.get_if<doc::LwPolyline>()) {
    const geom::Polyline poly{p->vertices, p->closed};
    m.length = poly.len();
    if (p->closed) m.area = std::abs(poly.area());
  }
  return m;
}

// A record is written member by member in ascending key order, so it is
// built without a search or a sort (ten thousand records at a time).
class RecordWriter {
 public:
  // Room for exactly `count` members: ten thousand records' worth of spare
  // room is memory to fill and give back on every call.
  explicit RecordWriter(std::size_t count) { members_.reserve(count); }
  void put(std::string_view key, JsonValue value) {
    members_.push_back(JsonMember{std::string(key), std::move(value)});
  }
  void put_measure(std::string_view key, const std::optional<double>& v) {
    if (v) put(key, finite_or_null(*v));
  }
  JsonValue take() {
    JsonObject o = JsonObject::from_members(std::move(members_));
    assert(o.is_sorted() && "a property record written out of key order");
    return JsonValue(std::move(o));
  }

 private:
  std::vector<JsonMember> members_;
};

// The JSON kind a value takes in a record, one letter.
char kind_letter(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null: return 'n';
    case JsonKind::Bool: return 'b';
    case JsonKind::Number: return 'd';
    case JsonKind::String: return 's';
    case JsonKind::Array: return 'a';
    case JsonKind::Object: return 'o';
  }
  std::unreachable();
}

// Bytes gathered in place and handed on in pieces: a shape is written a
// byte at a time, a million times over.
class ShapeText {
 public:
  explicit ShapeText(std::string& out) : out_(out) {}
  ShapeText(const ShapeText&) = delete;
  ShapeText& operator=(const ShapeText&) = delete;
  ~ShapeText() { flush(); }
  void put(char c) {
    if (n_ == buf_.size()) flush();
    buf_[n_++] = c;
  }
  void put(std::string_view s) {
    if (s.size() > buf_.size() - n_) {
      flush();
      if (s.size() > buf_.size()) {
        out_.append(s);
        return;
      }
    }
    std::memcpy(buf_.data() + n_, s.data(), s.size());
    n_ += s.size();
  }
  // Length first, so no two lists of names run together alike.
  void put_key(std::string_view key) {
    if (key.size() < 255) {
      put(static_cast<char>(key.size()));
    } else {
      put('\xFF');
      const auto n = static_cast<std::uint64_t>(key.size());
      put(std::string_view(reinterpret_cast<const char*>(&n), sizeof n));
    }
    put(key);
  }
  void flush() {
    out_.append(buf_.data(), n_);
    n_ = 0;
  }

 private:
  std::string& out_;
  std::array<char, 512> buf_;
  std::size_t n_ = 0;
};

// The names and value kinds the geometry record would have (what the tree
// back-end of the field descriptions builds), down to the members of its
// members; nothing deeper is written, and only colours, lineweights and
// transparencies (whose forms vary) are built as values to be read.
class ShapeBackend {
 public:
  explicit ShapeBackend(ShapeText& out) : out_(out) {}
  static constexpr bool done() noexcept { return false; }
  void begin_object() {
    value('o');
    push(true);
  }
  void end_object() { pop(); }
  void key(std::string_view k) {
    if (depth_ <= kKept) {
      out_.put('k');
      out_.put_key(k);
    }
  }
  void begin_array() {
    value('a');
    push(false);
  }
  void end_array() { pop(); }
  void null() { value('n'); }
  void boolean(bool) { value('b'); }
  void number(double d) { value(std::isfinite(d) ? 'd' : 'n'); }
  void integer(std::uint64_t) { value('d'); }
  void integer(std::int64_t) { value('d'); }
  void string(std::string_view) { value('s'); }
  void json(const JsonValue& v) { tree(v); }
  void color(const doc::Color& c) { tree(color::to_json_value(c)); }
  void lineweight(doc::Lineweight lw) { tree(doc::to_json_value(lw)); }
  void transparency(doc::Transparency t) { tree(doc::to_json_value(t)); }

 private:
  // Depths whose members are written: the record's and its members'.
  static constexpr std::size_t kKept = 2;

  bool in_kept_object() const { return depth_ >= 1 && depth_ <= kKept && objects_[depth_ - 1]; }
  void value(char letter) {
    if (in_kept_object()) out_.put(letter);
  }
  void push(bool object) {
    if (depth_ < objects_.size()) objects_[depth_] = object;
    ++depth_;
  }
  void pop() { --depth_; }
  // A value given whole: its kind and, within the kept depths, its members'.
  void tree(const JsonValue& v) {
    if (const JsonObject* o = v.if_object()) {
      begin_object();
      for (const JsonMember& m : *o) {
        key(m.key);
        tree(m.value);
      }
      end_object();
      return;
    }
    // Array items are never named: only the kind counts.
    value(kind_letter(v));
  }

  ShapeText& out_;
  std::size_t depth_ = 0;
  std::array<bool, kKept> objects_{};
};

}  // namespace

void entity_props_shape(const doc::Entity& e, std::string& out) {
  // What entity_props writes, member by member, in its order.
  ShapeText text(out);
  const Measures m = measures_of(e.kind);
  const auto measure = [&](char name, const std::optional<double>& v) {
    if (!v) return;
    text.put(name);
    text.put(std::isfinite(*v) ? 'd' : 'n');
  };
  measure('A', m.angle);
  measure('L', m.arc_length);
  measure('R', m.area);
  measure('C', m.circumference);
  measure('D', m.diameter);
  measure('N', m.length);
  measure('T', m.total_angle);
  text.put(shows_annotative(e.kind.id()) ? 'a' : '-');
  text.put(std::isfinite(e.common.ltscale) ? 'd' : 'n');
  text.put(e.common.transparency.kind() == doc::Transparency::Kind::Percent ? 'd' : 's');
  text.put('G');
  ShapeBackend b(text);
  doc::FieldWalker<ShapeBackend>(b).kind(e.kind);
}

double norm_angle(double a) noexcept {
  if (!std::isfinite(a)) return 0;
  constexpr double tau = 2 * std::numbers::pi;
  double r = std::fmod(a, tau);
  if (r < 0) r += tau;
  return r >= tau ? 0 : r;
}

JsonValue transparency_value(doc::Transparency t) {
  if (t.kind() == doc::Transparency::Kind::Percent) return JsonValue(static_cast<std::uint64_t>(t.value()));
  return JsonValue(t.name());
}

namespace {

// The record, its geometry built by `tree` (kept for many records, so its
// room is asked for once).
JsonValue record_of(const doc::Drawing& drawing, const doc::Entity& e, doc::TreeBackend& tree) {
  doc::FieldWalker<doc::TreeBackend>(tree).kind(e.kind);
  JsonValue geometry = tree.take();
  const bool whole = geometry.is_object();
  const Measures m = whole ? measures_of(e.kind) : Measures{};
  std::optional<geom::Bounds2> box;
  if (whole) {
    const geom::Bounds2 b = doc::extents::entity_bounds(drawing, e, 0);
    if (b.min.x <= b.max.x && b.min.y <= b.max.y) box = b;
  }
  const bool annotative = shows_annotative(e.kind.id());
  const auto some = [](const std::optional<double>& v) { return v ? std::size_t{1} : std::size_t{0}; };
  const std::size_t measured = some(m.angle) + some(m.arc_length) + some(m.area) + some(m.circumference) +
                               some(m.diameter) + some(m.length) + some(m.total_angle);
  RecordWriter rec(9 + (annotative ? 2 : 0) + (whole ? 1 : 0) + (box ? 1 : 0) + measured);
  rec.put_measure("angle", m.angle);
  if (annotative) {
    JsonArray names;
    for (const doc::AnnoScale& sc : e.common.anno_scales()) names.emplace_back(sc.name);
    rec.put("annotative", !names.empty());
    rec.put("annotativeScales", JsonValue(std::move(names)));
  }
  rec.put_measure("arcLength", m.arc_length);
  rec.put_measure("area", m.area);
  if (box) {
    // Filled in place: a braced list would copy each corner once more.
    const auto corner = [](geom::Vec2 p) {
      JsonArray xy;
      xy.reserve(2);
      xy.push_back(finite_or_null(p.x));
      xy.push_back(finite_or_null(p.y));
      return JsonValue(std::move(xy));
    };
    JsonArray corners;
    corners.reserve(2);
    corners.push_back(corner(box->min));
    corners.push_back(corner(box->max));
    rec.put("bounds", JsonValue(std::move(corners)));
  }
  rec.put_measure("circumference", m.circumference);
  rec.put("color", e.common.color.name());
  rec.put_measure("diameter", m.diameter);
  if (whole) rec.put("geometry", std::move(geometry));
  rec.put("handle", e.handle.hex());
  rec.put("layer", e.common.layer.str());
  rec.put_measure("length", m.length);
  rec.put("linetype", e.common.linetype.str());
  rec.put("lineweight", e.common.lineweight.name());
  rec.put("ltscale", finite_or_null(e.common.ltscale));
  rec.put_measure("totalAngle", m.total_angle);
  rec.put("transparency", transparency_value(e.common.transparency));
  rec.put("type", std::string(e.kind.type_name()));
  rec.put("visible", e.common.visible);
  return rec.take();
}

}  // namespace

JsonValue entity_props(const doc::Drawing& drawing, const doc::Entity& e) {
  doc::TreeBackend tree;
  return record_of(drawing, e, tree);
}

std::expected<JsonValue, EngineError> run_get(Session& s, const JsonValue& params) {
  auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (targets->empty()) return current_settings(*d);
  JsonArray objects;
  objects.reserve(targets->size());
  doc::TreeBackend tree;
  // A selection mostly lists model space in draw order: the few slots after
  // the last object found are tried before the handle index.
  const auto& chunks = d->model->chunks();
  std::size_t at_chunk = 0;
  std::size_t at_slot = 0;
  const auto next_in_model = [&](doc::Handle h) -> const doc::EntityRef* {
    constexpr std::size_t kLookAhead = 8;
    std::size_t k = at_chunk;
    std::size_t slot = at_slot;
    for (std::size_t step = 0; step < kLookAhead && k < chunks.size(); ++step) {
      const doc::Chunk& c = *chunks[k];
      if (c.handles()[slot] == h.value) {
        const doc::EntityRef* e = &c.entities()[slot];
        at_chunk = slot + 1 < c.size() ? k : k + 1;
        at_slot = slot + 1 < c.size() ? slot + 1 : 0;
        return e;
      }
      if (++slot == c.size()) ++k, slot = 0;
    }
    return nullptr;
  };
  // Chunk id to position, built at the first object found out of order.
  std::unordered_map<std::uint32_t, std::size_t> chunk_at;
  const auto resume_after = [&](doc::Handle h) {
    const auto id = d->model->chunk_id(h);
    if (!id) return;
    if (chunk_at.empty()) {
      for (std::size_t k = 0; k < chunks.size(); ++k) chunk_at.emplace(chunks[k]->id(), k);
    }
    const auto it = chunk_at.find(*id);
    if (it == chunk_at.end()) return;
    const auto& hs = chunks[it->second]->handles();
    const auto slot = static_cast<std::size_t>(std::find(hs.begin(), hs.end(), h.value) - hs.begin());
    if (slot == hs.size()) return;
    at_chunk = slot + 1 < hs.size() ? it->second : it->second + 1;
    at_slot = slot + 1 < hs.size() ? slot + 1 : 0;
  };
  for (const doc::Handle h : *targets) {
    if (const doc::EntityRef* e = next_in_model(h)) {
      objects.push_back(record_of(*d, **e, tree));
      continue;
    }
    const doc::EntityRef e = d->entity(h);
    if (!e) continue;
    objects.push_back(record_of(*d, *e, tree));
    resume_after(h);
  }
  // Set one by one: an initializer list would copy every record.
  JsonObject out;
  out.set("count", static_cast<std::uint64_t>(objects.size()));
  out.set("objects", JsonValue(std::move(objects)));
  return JsonValue(std::move(out));
}

// [SECTION] Shared helpers

std::unexpected<EngineError> refuse(std::string_view id, std::string message) { return std::unexpected(commands::bad(id, message)); }

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

std::expected<const doc::Drawing*, EngineError> drawing_of(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  return d;
}

std::expected<void, EngineError> commit(Session& s, doc::Drawing next) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  **d = std::move(next);
  return {};
}

}  // namespace kavrel::commands::props
