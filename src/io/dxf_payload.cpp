// The XRECORD documents: compact JSON with "version" first, cut by
// json_chunks; read back strictly (duplicate keys, a version other than the
// integer 1, trailing text or a count over its limit make the whole
// document unreadable).
#include "io/dxf_payload.hpp"

#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "doc/property_json.hpp"
#include "io/dxf_ext.hpp"

namespace kavrel::io::dxf_ext {

namespace {

// The first five limits make a document unreadable when a list passes them. The last one only cuts
// off how many scales an object keeps.
constexpr std::size_t kMaxConstraints = 1000000;
constexpr std::size_t kMaxLayerStates = 100000;
constexpr std::size_t kMaxPlotStyleTables = 1000;
constexpr std::size_t kMaxAnnoBlocks = 1000000;
constexpr std::size_t kMaxAnnoObjects = 1000000;
constexpr std::size_t kMaxScalesPerObject = 1000;

// Turns empty text into no result, so a caller that gets pieces always gets at least one.
std::optional<std::vector<std::string>> chunks_of(const std::string& json) {
  if (json.empty()) return std::nullopt;
  return json_chunks(json);
}

// A list read element by element that fails as soon as it grows past its
// limit, so a hostile document is refused before it is held whole.
template <class T, class F>
JsonResult<std::vector<T>> read_bounded(JsonReader& r, std::size_t limit, F&& read_one) {
  if (auto open = r.begin_array("a sequence"); !open) return std::unexpected(std::move(open.error()));
  std::vector<T> out;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    // Checked before the next element is read: a list of exactly `limit` elements passes, and one
    // more fails without being parsed.
    if (out.size() >= limit) return std::unexpected(r.error("too many elements"));
    auto item = read_one(r);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  if (auto end = r.end_array(); !end) return std::unexpected(std::move(end.error()));
  return out;
}

// A key read this way may be missing; its target then keeps the value it was declared with.
template <class F>
JsonField field_with(std::string_view name, F&& read) {
  return JsonField{name, JsonPresence::Default, std::forward<F>(read)};
}

// The version key is required and must be the integer 1.
JsonResult<void> check_version(JsonReader& r, const std::optional<std::uint32_t>& version) {
  // The version is read as an optional key so that a missing one can be told apart from 0 and
  // reported here. The check runs after the whole object has been read, so the key may stand
  // anywhere in it.
  if (!version) return std::unexpected(r.error("missing field `version`"));
  if (*version != 1) return std::unexpected(r.error("unsupported version"));
  return {};
}

// The JSON error is dropped here: callers learn only that the document was unreadable, not why.
template <class T, class F>
std::optional<T> parse_document(std::string_view text, F&& read) {
  // The size is tested before parsing, so an oversized text costs no parsing at all.
  if (text.size() > kMaxPayloadBytes) return std::nullopt;
  auto out = read_json_text(text, [&](JsonReader& r) -> JsonResult<T> { return read(r); });
  if (!out) return std::nullopt;
  return std::move(*out);
}

// Wraps the reader that fills an existing scale into one that returns it, so that a failed read
// hands out no half-filled scale.
JsonResult<doc::AnnoScale> read_scale_json(JsonReader& r) {
  doc::AnnoScale s;
  if (auto ok = read_json_into(r, s); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

JsonResult<AnnoObject> read_anno_object(JsonReader& r) {
  AnnoObject o;
  const JsonField fields[] = {
      json_field("handle", o.handle),
      JsonField{"scales", JsonPresence::Required,
                [&o](JsonReader& rr) -> JsonResult<void> {
                  // More scales than are ever kept are not an error: the
                  // rest is read and dropped.
                  if (auto open = rr.begin_array("a sequence"); !open) return std::unexpected(std::move(open.error()));
                  for (;;) {
                    auto more = rr.next_element();
                    if (!more) return std::unexpected(std::move(more.error()));
                    if (!*more) break;
                    // Each scale is parsed even when it will not be kept, so a malformed one late
                    // in the list still makes the document unreadable.
                    auto s = read_scale_json(rr);
                    if (!s) return std::unexpected(std::move(s.error()));
                    // Up to 4,000 scales are held, four times what an object may keep, because
                    // apply_anno still removes unusable and repeated ones before it counts to
                    // 1,000.
                    if (o.scales.size() < kMaxScalesPerObject * 4) o.scales.push_back(std::move(*s));
                  }
                  return rr.end_array();
                }},
  };
  if (auto ok = read_struct(r, "AnnoObject", fields); !ok) return std::unexpected(std::move(ok.error()));
  return o;
}

bool usable_scale(const doc::AnnoScale& s) {
  // The ratio is tested as well as its parts, since two finite positive numbers can still overflow
  // or underflow: 1e300 over 1e-300 is infinite and 1e-300 over 1e300 is 0. Dividing before the
  // zero test does no harm, because the tests below refuse such a scale.
  const double q = s.drawing_units / s.paper_units;
  return std::isfinite(s.paper_units) && s.paper_units > 0 && std::isfinite(s.drawing_units) &&
         s.drawing_units > 0 && std::isfinite(q) && q > 0 && !trim_white_space(s.name).empty();
}

// Used when writing and when applying, so scales of other kinds are neither saved nor accepted. A
// kind added here takes part in both directions.
bool carries_scales(doc::KindId k) {
  switch (k) {
    case doc::KindId::Text:
    case doc::KindId::MText:
    case doc::KindId::Insert:
    case doc::KindId::Dimension:
    case doc::KindId::MLeader:
    case doc::KindId::Hatch:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- builders

std::optional<std::vector<std::string>> constraint_chunks(std::span<const doc::Constraint> constraints,
                                                          const doc::Parametric& parametric) {
  // Parametric settings that differ from the defaults are enough for a document, even without any
  // constraint.
  if (constraints.empty() && parametric == doc::Parametric{}) return std::nullopt;
  std::string json;
  JsonWriter w(json);
  w.begin_object();
  w.field("version", 1);
  w.key("constraints");
  w.begin_array();
  for (const doc::Constraint& c : constraints) doc::write_json(w, c);
  w.end_array();
  w.key("parametric");
  doc::write_json(w, parametric);
  w.end_object();
  return chunks_of(json);
}

std::optional<std::vector<std::string>> layer_state_chunks(std::span<const doc::LayerState> states) {
  if (states.empty()) return std::nullopt;
  // The wrapper is put together by hand because the list is already available as finished JSON
  // text. The key names must match those parse_layer_states looks for.
  std::string json = "{\"version\":1,\"states\":";
  json += doc::to_json_text(states);
  json += '}';
  return chunks_of(json);
}

std::optional<std::vector<std::string>> plot_style_chunks(std::span<const doc::PlotStyleTable> tables) {
  // Without tables no document is written, not even one with an empty list.
  if (tables.empty()) return std::nullopt;
  std::string json;
  JsonWriter w(json);
  w.begin_object();
  w.field("version", 1);
  w.key("tables");
  w.begin_array();
  for (const doc::PlotStyleTable& t : tables) doc::write_json(w, t);
  w.end_array();
  w.end_object();
  return chunks_of(json);
}

std::optional<std::vector<std::string>> anno_chunks(const doc::Drawing& d) {
  // These starting values also serve as the defaults in the test below that decides whether a
  // document is needed. A header value of the wrong type leaves them as they are.
  std::string cannoscale = "1:1";
  if (const doc::HVal* v = d.header->get("CANNOSCALE"); v && v->if_str()) cannoscale = *v->if_str();
  std::int64_t all_visible = 1;
  if (const doc::HVal* v = d.header->get("ANNOALLVISIBLE")) {
    if (const auto i = v->as_i64()) all_visible = *i;
  }
  std::vector<std::string> blocks;
  for (const auto& [key, b] : *d.blocks) {
    // A block without a name of its own is listed under its key in the block table.
    if (b->annotative) blocks.push_back(b->name.empty() ? key : b->name);
  }
  std::vector<const doc::Entity*> objects;
  // Runs over model space and the layouts only; entities inside block definitions are not
  // collected.
  const auto collect = [&](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) {
      // Stores plain pointers to entities the drawing owns. They stay good because the drawing is
      // not changed before the text is built.
      if (!e->common.anno_scales().empty() && carries_scales(e->kind.id())) objects.push_back(&*e);
    }
  };
  collect(*d.model);
  for (const doc::Layout& l : *d.layouts) collect(l.entities);
  // A drawing with nothing but defaults gets no document. One annotative block or one object with
  // scales is enough to write all of it, defaults included.
  if (cannoscale == "1:1" && all_visible == 1 && blocks.empty() && objects.empty()) return std::nullopt;

  std::string json;
  JsonWriter w(json);
  w.begin_object();
  w.field("version", 1);
  w.field("cannoscale", cannoscale);
  w.field("annoallvisible", all_visible);
  w.key("blocks");
  w.begin_array();
  for (const std::string& b : blocks) w.value(b);
  w.end_array();
  w.key("objects");
  w.begin_array();
  for (const doc::Entity* e : objects) {
    w.begin_object();
    // The handle is the only link back to the entity; apply_anno parses it and looks the entity up
    // in the drawing being read.
    w.field("handle", e->handle.hex());
    w.key("scales");
    w.begin_array();
    for (const doc::AnnoScale& s : e->common.anno_scales()) doc::write_json(w, s);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return chunks_of(json);
}

// ---------------------------------------------------------------- parsers

std::optional<Payload> parse_constraints(std::string_view text) {
  return parse_document<Payload>(text, [](JsonReader& r) -> JsonResult<Payload> {
    Payload p;
    std::optional<std::uint32_t> version;
    // The readers in this table write into `p` and `version` by reference, so both must be
    // declared before it and live until read_struct returns.
    const JsonField fields[] = {
        json_field("version", version, JsonPresence::Default),
        field_with("constraints",
                   [&p](JsonReader& rr) -> JsonResult<void> {
                     auto list = read_bounded<doc::Constraint>(rr, kMaxConstraints, doc::read_constraint);
                     if (!list) return std::unexpected(std::move(list.error()));
                     // The list is moved over only when it was read completely; a failure in the
                     // middle returns before this point.
                     p.constraints = std::move(*list);
                     return {};
                   }),
        field_with("parametric",
                   [&p](JsonReader& rr) -> JsonResult<void> {
                     auto v = doc::read_parametric(rr);
                     if (!v) return std::unexpected(std::move(v.error()));
                     p.parametric = std::move(*v);
                     return {};
                   }),
    };
    if (auto ok = read_struct(r, "Payload", fields); !ok) return std::unexpected(std::move(ok.error()));
    // The payload is handed out only after this check, so content of another version never reaches
    // the caller even if it parsed.
    if (auto ok = check_version(r, version); !ok) return std::unexpected(std::move(ok.error()));
    return p;
  });
}

std::optional<std::vector<doc::LayerState>> parse_layer_states(std::string_view text) {
  using List = std::vector<doc::LayerState>;
  return parse_document<List>(text, [](JsonReader& r) -> JsonResult<List> {
    List states;
    std::optional<std::uint32_t> version;
    const JsonField fields[] = {
        json_field("version", version, JsonPresence::Default),
        field_with("states",
                   [&states](JsonReader& rr) -> JsonResult<void> {
                     auto list = read_bounded<doc::LayerState>(rr, kMaxLayerStates, doc::read_layer_state);
                     if (!list) return std::unexpected(std::move(list.error()));
                     // Without a "states" key this never runs, and a document of version 1 then
                     // gives an empty list, not a failure.
                     states = std::move(*list);
                     return {};
                   }),
    };
    if (auto ok = read_struct(r, "LayerStatesPayload", fields); !ok) return std::unexpected(std::move(ok.error()));
    if (auto ok = check_version(r, version); !ok) return std::unexpected(std::move(ok.error()));
    return states;
  });
}

std::optional<std::vector<doc::PlotStyleTable>> parse_plot_styles(std::string_view text) {
  using List = std::vector<doc::PlotStyleTable>;
  // Parsing and cleaning are separate steps: a syntax error refuses the whole document, while a
  // table without a usable name costs only that table.
  auto tables = parse_document<List>(text, [](JsonReader& r) -> JsonResult<List> {
    List out;
    std::optional<std::uint32_t> version;
    const JsonField fields[] = {
        json_field("version", version, JsonPresence::Default),
        field_with("tables",
                   [&out](JsonReader& rr) -> JsonResult<void> {
                     auto list = read_bounded<doc::PlotStyleTable>(rr, kMaxPlotStyleTables, doc::read_plot_style_table);
                     if (!list) return std::unexpected(std::move(list.error()));
                     out = std::move(*list);
                     return {};
                   }),
    };
    if (auto ok = read_struct(r, "PlotStylesPayload", fields); !ok) return std::unexpected(std::move(ok.error()));
    if (auto ok = check_version(r, version); !ok) return std::unexpected(std::move(ok.error()));
    return out;
  });
  if (!tables) return std::nullopt;
  List kept;
  for (doc::PlotStyleTable& t : *tables) {
    // The name is tested after sanitizing, as that step may change it.
    doc::PlotStyleTable s = std::move(t).sanitized();
    if (!s.name.empty()) kept.push_back(std::move(s));
  }
  // This can be an empty list, which means the document was readable but held no table worth
  // keeping; only an unreadable one gives no result.
  return kept;
}

std::optional<AnnoPayload> parse_anno(std::string_view text) {
  return parse_document<AnnoPayload>(text, [](JsonReader& r) -> JsonResult<AnnoPayload> {
    AnnoPayload p;
    std::optional<std::uint32_t> version;
    // Everything but the version may be missing. The two header values are optional in the
    // payload, so apply_anno can tell "not given" from a value and leave the header alone.
    const JsonField fields[] = {
        json_field("version", version, JsonPresence::Default),
        json_field("cannoscale", p.cannoscale, JsonPresence::Default),
        json_field("annoallvisible", p.annoallvisible, JsonPresence::Default),
        field_with("blocks",
                   [&p](JsonReader& rr) -> JsonResult<void> {
                     auto list = read_bounded<std::string>(rr, kMaxAnnoBlocks,
                                                           [](JsonReader& x) { return x.read_string(); });
                     if (!list) return std::unexpected(std::move(list.error()));
                     p.blocks = std::move(*list);
                     return {};
                   }),
        field_with("objects",
                   [&p](JsonReader& rr) -> JsonResult<void> {
                     // A single malformed object fails the whole document. Whether its handle
                     // means anything in the drawing is left to apply_anno.
                     auto list = read_bounded<AnnoObject>(rr, kMaxAnnoObjects, read_anno_object);
                     if (!list) return std::unexpected(std::move(list.error()));
                     p.objects = std::move(*list);
                     return {};
                   }),
    };
    if (auto ok = read_struct(r, "AnnoPayload", fields); !ok) return std::unexpected(std::move(ok.error()));
    if (auto ok = check_version(r, version); !ok) return std::unexpected(std::move(ok.error()));
    return p;
  });
}

void apply_anno(doc::Drawing& d, AnnoPayload payload) {
  // A blank name or one of 256 bytes or more leaves the header variable as it was. An accepted
  // name is stored as given, without trimming.
  if (payload.cannoscale && payload.cannoscale->size() < 256 && !trim_white_space(*payload.cannoscale).empty()) {
    d.header.mut().set_str("CANNOSCALE", *payload.cannoscale);
  }
  if (payload.annoallvisible) {
    // Any number other than 0 is stored as 1.
    d.header.mut().set("ANNOALLVISIBLE", doc::HVal::from_int(*payload.annoallvisible != 0 ? 1 : 0));
  }
  if (!payload.blocks.empty()) {
    // Maps upper-cased keys to the real ones, so that names match without regard to ASCII case. If
    // two keys differ only in case, the one visited last is found.
    std::unordered_map<std::string, std::string> by_upper;
    for (const auto& [key, b] : *d.blocks) by_upper.insert_or_assign(ascii_uppercase(key), key);
    for (const std::string& name : payload.blocks) {
      const auto it = by_upper.find(ascii_uppercase(name));
      if (it == by_upper.end()) continue;
      // The flag is only ever set: blocks the payload does not name keep theirs. Names that match
      // no block were skipped above.
      if (doc::Block* b = d.block_mut(it->second)) b->annotative = true;
    }
  }
  for (AnnoObject& o : payload.objects) {
    const auto h = doc::Handle::parse_hex(o.handle);
    // An object that cannot be matched is skipped by itself; the others are still applied.
    if (!h) continue;
    std::vector<doc::AnnoScale> kept;
    std::unordered_set<std::string> names;
    for (doc::AnnoScale& s : o.scales) {
      if (kept.size() >= kMaxScalesPerObject) break;
      // Comes before the name is recorded, so an unusable scale does not block a later usable one
      // of the same name.
      if (!usable_scale(s)) continue;
      // The first scale of a name wins: of two called "1:50" the second is dropped. Names are
      // compared in ASCII upper case.
      if (names.insert(ascii_uppercase(s.name)).second) kept.push_back(std::move(s));
    }
    const doc::EntityRef e = d.entity(*h);
    // Handles come from the file and may point to nothing or to a kind that takes no scales; both
    // are skipped. For a suitable entity the list replaces what it had, even when no scale was
    // kept.
    if (!e || !carries_scales(e->kind.id())) continue;
    (void)d.modify_entity(*h, [&](doc::Entity& x) { x.common.set_anno_scales(std::move(kept)); });
  }
}

}  // namespace kavrel::io::dxf_ext
