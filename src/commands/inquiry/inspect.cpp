// The drawing inspection (`drawing.inspect`: identity, saved state, the
// current space's statistics, table names, selection, undo labels, view and
// optionally the first entities) and the paged entity query (`entities`).
// Both cap how many entities one reply may carry.
#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "doc/extents.hpp"
#include "doc/header.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::inquiry {

namespace {

// Answers two read-only queries about the open drawing as JSON. Both take the document state from
// the session, find the entity store of the current space through current_store, and turn the
// entities they return into JSON with entity_summary. run_inspect gathers a broad report and falls
// back to its defaults when `limit` has the wrong type. run_entities refuses parameters of the
// wrong type, filters by kind, layer and window, and returns one page of matches together with the
// total number of matches.
constexpr std::string_view kInspectId = "drawing.inspect";
constexpr std::string_view kEntitiesId = "entities";

// Shared by both commands, so a `limit` over the cap is refused with the same words in each.
std::string limit_message() { return "`limit` must be at most " + std::to_string(kMaxReplyEntities); }

// The store of the document's current space; null for a stale layout name.
const doc::EntityStore* current_store(const DocState& st) {
  // No layout name means that model space is current. The pointer leads into the drawing held by
  // the state, so it must not be kept beyond the call that asked for it.
  if (!st.layout) return &st.drawing->model.get();
  for (const doc::Layout& l : *st.drawing->layouts) {
    if (l.name == *st.layout) return &l.entities;
  }
  return nullptr;
}

JsonValue point_json(geom::Vec2 p) { return JsonValue(JsonArray{JsonValue(p.x), JsonValue(p.y)}); }

JsonArray names_of(const auto& list) {
  JsonArray out;
  for (const auto& r : list) out.emplace_back(r.name);
  return out;
}

// A JSON integer of 0 or more written without a decimal point.
std::optional<std::uint64_t> whole(const JsonValue& v) {
  const JsonNumber* n = v.if_number();
  if (n == nullptr || !n->is_integer()) return std::nullopt;
  // The result stays optional because an integer may still not fit, such as a negative one.
  // Callers must test it before use.
  return n->as_u64();
}

}  // namespace

// Everything is read from one DocState, so the parts of the reply agree with each other. Without a
// document the parameters are not even looked at.
std::expected<JsonValue, EngineError> run_inspect(Session& s, const JsonValue& params) {
  const DocState* st = s.state();
  if (st == nullptr) return std::unexpected(EngineError::no_document());
  std::uint64_t limit = 200;
  bool with_entities = true;
  if (params.is_object()) {
    if (const JsonValue* v = params.find("limit")) {
      if (const auto n = whole(*v)) {
        // A whole number over the cap is an error, but a `limit` that is no whole number, such as
        // a string, is passed over and 200 stays in force.
        if (*n > kMaxReplyEntities) return std::unexpected(commands::bad(kInspectId, limit_message()));
        limit = *n;
      }
    }
    if (const JsonValue* v = params.find("entities"); v != nullptr && v->as_bool() == false) with_entities = false;
  }
  const doc::Drawing& d = *st->drawing;
  // This is built from the layout name alone, while current_store looks the name up. With a stale
  // name the reply still names that space, but `counts` is empty and `entities` is left out.
  const doc::Space space = st->layout ? doc::Space::paper(*st->layout) : doc::Space::model();
  const geom::Bounds2 ext = d.extents(space);
  const doc::EntityStore* store = current_store(*st);

  JsonObject counts;
  if (store != nullptr) {
    std::array<std::uint64_t, doc::kKindCount> per_kind{};
    // The kind id is used directly as an array index, which relies on the ids running from 0 to
    // kKindCount - 1.
    for (const doc::EntityRef& e : store->iter()) ++per_kind[static_cast<std::size_t>(e->kind.id())];
    for (std::size_t k = 0; k < per_kind.size(); ++k) {
      // Kinds with no entity are left out, so a reader must take a missing name as zero.
      if (per_kind[k] > 0) counts.set(std::string(doc::EntityKind::type_name(static_cast<doc::KindId>(k))), per_kind[k]);
    }
  }
  // This total covers model space and all layouts, unlike `counts`, which covers the current
  // space. With 3 entities in the model and 2 in one layout, `entityCount` is 5 in either space.
  std::uint64_t entity_count = d.model->size();
  for (const doc::Layout& l : *d.layouts) entity_count += l.entities.size();

  JsonValue extents;
  // An empty box has its max below its min and fails this test, as does a box with a NaN corner,
  // so the value keeps its default. The test uses >= so that a single point or a straight line,
  // with zero width or height, still reports its extents.
  if (ext.max.x >= ext.min.x && ext.max.y >= ext.min.y) extents = JsonArray{point_json(ext.min), point_json(ext.max)};

  JsonArray layers;
  for (const doc::Layer& l : d.layers.get()) {
    layers.emplace_back(JsonObject{{"name", JsonValue(l.name)},
                                   {"on", JsonValue(l.on)},
                                   {"frozen", JsonValue(l.frozen)},
                                   {"locked", JsonValue(l.locked)},
                                   {"color", JsonValue(l.color.name())},
                                   {"linetype", JsonValue(l.linetype)}});
  }
  std::string current_layer = "0";
  // Layer "0" stands in when the header variable is missing or holds something other than a
  // string.
  if (const doc::HVal* v = d.header->get("CLAYER"); v != nullptr && v->if_str() != nullptr) current_layer = *v->if_str();
  JsonArray blocks;
  for (const auto& [name, block] : d.blocks.get()) {
    // Block names that start with an asterisk are held back from the reply.
    if (!name.starts_with('*')) blocks.emplace_back(name);
  }
  JsonArray layouts;
  for (const doc::Layout& l : *d.layouts) layouts.emplace_back(l.name);
  JsonArray selection;
  for (const doc::Handle h : st->selection) selection.emplace_back(h.hex());
  JsonArray undo;
  // Walks from the end of the stack, so the entry pushed last comes first. With 25 entries the 20
  // nearest the end are listed and the first 5 are dropped.
  for (auto it = st->undo.rbegin(); it != st->undo.rend() && undo.size() < 20; ++it) undo.emplace_back(it->label);
  const View view = st->view();

  JsonObject out{{"title", JsonValue(st->title)},
                 {"path", st->path ? JsonValue(*st->path) : JsonValue(nullptr)},
                 {"dirty", JsonValue(st->modified())},
                 {"space", JsonValue(st->layout ? *st->layout : std::string("Model"))},
                 {"entityCount", JsonValue(entity_count)},
                 {"counts", JsonValue(std::move(counts))},
                 {"extents", std::move(extents)},
                 {"layers", JsonValue(std::move(layers))},
                 {"currentLayer", JsonValue(current_layer)},
                 {"linetypes", JsonValue(names_of(d.linetypes.get()))},
                 {"textStyles", JsonValue(names_of(d.text_styles.get()))},
                 {"dimStyles", JsonValue(names_of(d.dim_styles.get()))},
                 {"blocks", JsonValue(std::move(blocks))},
                 {"layouts", JsonValue(std::move(layouts))},
                 {"selection", JsonValue(std::move(selection))},
                 {"undo", JsonValue(std::move(undo))},
                 {"view", JsonValue(JsonObject{{"center", point_json(view.center)},
                                               {"height", JsonValue(view.height)}})}};
  // A `limit` of 0 still gives an `entities` member with an empty array, while turning the list
  // off removes the member altogether.
  if (with_entities && store != nullptr) {
    JsonArray list;
    for (const doc::EntityRef& e : store->iter()) {
      if (list.size() >= limit) break;
      list.push_back(entity_summary(*e));
    }
    out.set("entities", JsonValue(std::move(list)));
  }
  return JsonValue(std::move(out));
}

// All parameters are checked before the document is asked for, so a malformed call gets its own
// error even when no drawing is open.
std::expected<JsonValue, EngineError> run_entities(Session& s, const JsonValue& params) {
  auto bad = [](std::string_view m) { return std::unexpected(commands::bad(kEntitiesId, m)); };
  // Treats a null value like a missing key and non-object parameters like an empty object, so in
  // those cases the defaults apply.
  auto given = [&params](std::string_view key) -> const JsonValue* {
    if (!params.is_object()) return nullptr;
    const JsonValue* v = params.find(key);
    return v != nullptr && !v->is_null() ? v : nullptr;
  };
  std::optional<std::string> type;
  std::optional<std::string> layer;
  std::optional<geom::Bounds2> window;
  bool crossing = true;
  std::uint64_t limit = 500;
  std::uint64_t offset = 0;
  if (const JsonValue* v = given("type")) {
    if (!v->is_string()) return bad("`type` must be a string");
    // Lowercased once here, because the kind table below compares it with lowercased type names.
    type = ascii_lowercase(*v->if_string());
  }
  if (const JsonValue* v = given("layer")) {
    if (!v->is_string()) return bad("`layer` must be a string");
    layer = *v->if_string();
  }
  if (const JsonValue* v = given("window")) {
    const JsonArray* a = v->if_array();
    const auto p0 = a != nullptr && a->size() == 2 ? commands::point_value((*a)[0]) : std::nullopt;
    const auto p1 = a != nullptr && a->size() == 2 ? commands::point_value((*a)[1]) : std::nullopt;
    if (!p0 || !p1) return bad("`window` must be two corner points [[x0, y0], [x1, y1]]");
    geom::Bounds2 b;
    // The corners may come in any order. [[10, 0], [0, 5]] becomes min (0, 0) and max (10, 5).
    b.min = {std::fmin(p0->x, p1->x), std::fmin(p0->y, p1->y)};
    b.max = {std::fmax(p0->x, p1->x), std::fmax(p0->y, p1->y)};
    window = b;
  }
  if (const JsonValue* v = given("crossing")) {
    if (!v->is_bool()) return bad("`crossing` must be true or false");
    crossing = *v->if_bool();
  }
  if (const JsonValue* v = given("limit")) {
    const auto n = whole(*v);
    if (!n) return bad("`limit` must be a whole number, 0 or more");
    if (*n > kMaxReplyEntities) return bad(limit_message());
    limit = *n;
  }
  if (const JsonValue* v = given("offset")) {
    const auto n = whole(*v);
    if (!n) return bad("`offset` must be a whole number, 0 or more");
    offset = *n;
  }
  const DocState* st = s.state();
  if (st == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityStore* store = current_store(*st);
  if (store == nullptr) {
    return JsonValue(JsonObject{{"count", JsonValue(0)}, {"returned", JsonValue(0)}, {"entities", JsonValue(JsonArray{})}});
  }
  const doc::Drawing& d = *st->drawing;
  // Which kinds the type filter takes, decided once (unknown entities by
  // their own type name).
  std::array<bool, doc::kKindCount> kind_ok{};
  kind_ok.fill(true);
  if (type) {
    for (std::size_t k = 0; k < kind_ok.size(); ++k) {
      const auto id = static_cast<doc::KindId>(k);
      // A kind matches by its own type name or by its DXF name. Unknown is kept out of the DXF
      // test because that name differs from entity to entity, so the walk below checks it on each
      // one.
      kind_ok[k] = ascii_lowercase(doc::EntityKind::type_name(id)) == *type ||
                   (id != doc::KindId::Unknown && ascii_iequals(dxf_name(id), *type));
    }
  }
  // The tolerance grows with the window: 100 by 50 gives 150 / 2000 = 0.075. The 1e-9 floor keeps
  // it above zero for a window shrunk to a point.
  const double tol = window ? std::fmax(window->max.x - window->min.x + window->max.y - window->min.y, 1e-9) / 2000 : 0;
  std::uint64_t count = 0;
  JsonArray page;
  // One cache of block boxes for the whole walk: the drawing does not change
  // during it, and a block referenced many times is measured once.
  doc::extents::BlockCache blocks;
  for (const doc::EntityRef& e : store->iter()) {
    const auto k = static_cast<std::size_t>(e->kind.id());
    if (!kind_ok[k]) {
      // An entry of kind_ok is false only when a type was given, so *type has a value here.
      if (e->kind.id() != doc::KindId::Unknown || !ascii_iequals(dxf_name(e->kind), *type)) continue;
    }
    if (layer && !ascii_iequals(e->common.layer, *layer)) continue;
    // The geometric test comes after the kind and layer tests, so boxes are measured just for
    // entities that passed both.
    if (window && !select::in_window(d, *e, doc::extents::entity_bounds(d, *e, 0, blocks), *window, crossing, tol)) {
      continue;
    }
    // Here `count` is the zero-based position of this match. With offset 2 and limit 2, matches 2
    // and 3 go on the page. Testing count >= offset first keeps the unsigned subtraction from
    // wrapping, and no offset + limit sum can overflow.
    if (count >= offset && count - offset < limit) page.push_back(entity_summary(*e));
    // Counting goes on after the page is full, so `count` reports all matches and a caller can
    // tell whether more pages remain.
    ++count;
  }
  // Read before the page is moved into the reply.
  const std::size_t returned = page.size();
  return JsonValue(JsonObject{{"count", JsonValue(count)},
                              {"returned", JsonValue(returned)},
                              {"offset", JsonValue(offset)},
                              {"entities", JsonValue(std::move(page))}});
}

}  // namespace kavrel::commands::inquiry
