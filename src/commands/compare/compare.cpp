// Drawing comparison: signatures, pairing, change areas and the COMPARE,
// COMPARE.NEXT/PREVIOUS and COMPARECLOSE commands.
#include "commands/compare/compare.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "commands/file/file.hpp"
#include "doc/entity_json.hpp"
#include "doc/extents.hpp"
#include "doc/text.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::compare {

namespace {

using RunResult = std::expected<JsonValue, EngineError>;
// Passed with the errors of COMPARE.NEXT and COMPARE.PREVIOUS as well, since step() uses it too.
constexpr std::string_view kCompareId = "compare";

// One SipHash round on the four state words. The order of the additions, rotations and xors is
// part of the algorithm; changing it changes all signatures.
void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

}  // namespace

// [SECTION] Hashing and rounding

void Sip13::bytes(const void* data, std::size_t n) {
  // Bytes are gathered into a 64-bit word, lowest byte first, and the unfinished word stays in
  // tail_ between calls. Splitting the same input over several calls therefore gives the same
  // hash.
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    // The byte's place follows from the running length: the byte at length 10 goes to 10 & 7 = 2,
    // a shift of 16 bits.
    tail_ |= static_cast<std::uint64_t>(p[i]) << (8 * (length_ & 7));
    ++length_;
    if ((length_ & 7) == 0) {
      // A full word is mixed in with a single round, the 1 of SipHash-1-3.
      v3_ ^= tail_;
      sip_round(v0_, v1_, v2_, v3_);
      v0_ ^= tail_;
      tail_ = 0;
    }
  }
}

// The closing 0xFF, a byte that doesn't occur in UTF-8, marks where a string ends. Without it "ab"
// then "c" would hash like "a" then "bc".
void Sip13::text(std::string_view s) {
  bytes(s.data(), s.size());
  const unsigned char end = 0xFF;
  bytes(&end, 1);
}

// Written out lowest byte first by shifting, so the result doesn't depend on the machine's byte
// order.
void Sip13::u64(std::uint64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  bytes(b, 8);
}

// Works on copies of the state, so the hasher itself is left unchanged.
std::uint64_t Sip13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The tail holds at most 7 bytes, so the top byte is free for the length, of which the shift
  // keeps the low 8 bits.
  const std::uint64_t m = tail_ | (length_ << 56);
  v3 ^= m;
  sip_round(v0, v1, v2, v3);
  v0 ^= m;
  // The closing step: this constant and three rounds, the 3 of SipHash-1-3.
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// Rounds the numbers of a JSON tree in place to six decimals, so that tiny differences between two
// files don't count as changes. Values nested deeper than 64 levels are left as they are, which
// bounds the recursion.
void round(JsonValue& v, unsigned depth) {
  if (depth > 64) return;
  if (const JsonNumber* n = v.if_number()) {
    // Integers need no rounding, and going through a double would lose digits above 2^53.
    if (n->is_integer()) return;
    // For example 1.23456789 becomes 1.234568.
    double r = std::round(n->as_f64() * 1'000'000.0) / 1'000'000.0;
    // Scaling can overflow: 1e303 times a million is infinite. Such values become null and so
    // compare as equal to one another.
    if (!std::isfinite(r)) {
      v = JsonValue(nullptr);
      return;
    }
    // A value such as -0.0000001 rounds to -0, whose text could differ from that of 0 and so
    // change the hash.
    if (r == 0) r = 0;  // -0 as +0
    v = JsonValue(r);
  } else if (JsonArray* a = v.if_array()) {
    for (JsonValue& x : *a) round(x, depth + 1);
  } else if (JsonObject* o = v.if_object()) {
    for (JsonMember& m : *o) round(m.value, depth + 1);
  }
}

// [SECTION] Signatures

std::uint64_t Signer::geometry(const doc::EntityKind& kind, unsigned depth) {
  // The signature is taken from the JSON form, so the fields that doc::serialize writes count
  // without being listed here.
  JsonValue v = doc::serialize(kind);
  if (const auto* dim = kind.get_if<doc::Dimension>()) {
    // These fields are dropped so that two dimensions differing only in them still match. The text
    // position counts only when the user has placed the text.
    if (JsonObject* o = v.if_object()) {
      o->erase("block");
      o->erase("measurement");
      if (!dim->user_text_pos) o->erase("textMid");
    }
  }
  // Must come before to_json, since it is the text that is hashed.
  round(v);
  Sip13 h;
  h.text(to_json(v));
  // A block reference also takes in the content of its definition. Editing a block thus marks its
  // references as changed, even where they haven't moved.
  if (const auto* ins = kind.get_if<doc::Insert>()) {
    // The lower-case name is the memo key, so spellings in different case share one entry.
    std::string name = ascii_lowercase(ins->block);
    if (const auto it = memo_.find(name); it != memo_.end()) {
      h.u64(it->second);
    } else {
      Sip13 content;
      // The name goes in first, so a block that is missing or empty still has a signature of its
      // own.
      content.text(name);
      // Past this depth only the name counts. This also ends the recursion for a block that
      // contains itself.
      if (depth <= kMaxBlockDepth) {
        if (const auto& block = source_.block(ins->block)) {
          for (const auto& e : block->entities.iter()) {
            // The count isn't reset here, so the limit covers the signer's work as a whole and not
            // each block. Content beyond it has no part in the signature.
            if (nested_ > kMaxNested - 1) break;
            ++nested_;
            content.u64(geometry(e->kind, depth + 1));
            content.u64(properties(*e));
          }
        }
      }
      const std::uint64_t sig = content.finish();
      // The first value computed for a name is the one kept.
      memo_.try_emplace(std::move(name), sig);
      h.u64(sig);
    }
  }
  return h.finish();
}

// Hashes layer, colour, linetype, lineweight and linetype scale apart from the geometry, which
// lets diff() say which of the two has changed. Layer and linetype names are compared without
// regard to case.
std::uint64_t properties(const doc::Entity& e) {
  Sip13 h;
  h.text(ascii_lowercase(e.common.layer));
  // Compared in millionths: 1.0000001 scales to 1000000.1 and rounds to 1000000, the same as 1.
  const double scaled = std::round(e.common.ltscale * 1'000'000.0);
  std::string text = e.common.color.name();
  text += '|';
  text += ascii_lowercase(e.common.linetype);
  text += '|';
  text += e.common.lineweight.name();
  text += '|';
  text += fmt_real(scaled);
  h.text(text);
  return h.finish();
}

// No space means model space. A layout name the drawing doesn't have gives an empty list and no
// error. `truncated` is only ever set, never cleared, so one flag can serve several calls.
std::vector<Obj> objects(const doc::Drawing& d, const std::optional<std::string>& space, bool& truncated) {
  std::vector<Obj> out;
  const doc::EntityStore* store = nullptr;
  if (!space) {
    store = &*d.model;
  } else {
    for (const doc::Layout& l : *d.layouts) {
      if (l.name == *space) {
        store = &l.entities;
        break;
      }
    }
  }
  if (store == nullptr) return out;
  // One signer for the whole list, so a block used by many references is hashed once. It is tied
  // to this drawing because block names are looked up there.
  Signer signer(d);
  out.reserve(std::min<std::uint64_t>(store->size(), kMaxObjects));
  for (const auto& e : store->iter()) {
    // Tested before adding, so a drawing with exactly kMaxObjects objects isn't reported as cut
    // short.
    if (out.size() >= kMaxObjects) {
      truncated = true;
      break;
    }
    // The entry holds a plain pointer to the entity, so the drawing must outlive the list.
    out.push_back({e.get(), signer.geometry(e->kind, 0), properties(*e)});
  }
  return out;
}

// [SECTION] Pairing

Diff diff(const std::vector<Obj>& a, const std::vector<Obj>& b) {
  // Pairs in three passes, strictest first: same handle and same content, then same content under
  // another handle, then same handle and type with different content. What is left over in `a` is
  // added, in `b` removed. The used flags keep an object from being paired twice.
  Diff out;
  std::vector<std::uint8_t> used_a(a.size(), 0);
  std::vector<std::uint8_t> used_b(b.size(), 0);
  std::unordered_map<doc::Handle, std::size_t> by_handle;
  by_handle.reserve(b.size());
  // If a handle occurs twice in `b`, the later object is the one found.
  for (std::size_t j = 0; j < b.size(); ++j) by_handle.insert_or_assign(b[j].item->handle, j);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto it = by_handle.find(a[i].item->handle);
    if (it == by_handle.end()) continue;
    const Obj& o = b[it->second];
    // The used_b test matters when `a` repeats a handle: only the first such object may claim the
    // partner.
    if (used_b[it->second] || o.geometry_sig != a[i].geometry_sig || o.props_sig != a[i].props_sig) continue;
    used_a[i] = used_b[it->second] = 1;
    ++out.common;
  }
  struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
      // A plain xor would send all pairs with equal halves to 0, and a swapped pair to the same
      // value. The map still compares the pairs themselves, so a collision costs time only.
      return static_cast<std::size_t>(p.first ^ (p.second * 0x9E3779B97F4A7C15ull));
    }
  };
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>, PairHash> by_content;
  // Filled from the end so that back() yields the lowest index: for 2 and 5 the list is {5, 2},
  // and 2 is taken first. The `j-- > 0` form also copes with an empty `b`.
  for (std::size_t j = b.size(); j-- > 0;) {
    if (!used_b[j]) by_content[{b[j].geometry_sig, b[j].props_sig}].push_back(j);
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (used_a[i]) continue;
    const auto it = by_content.find({a[i].geometry_sig, a[i].props_sig});
    // Used-up lists stay in the map, so finding the key doesn't mean a partner is left.
    if (it == by_content.end() || it->second.empty()) continue;
    const std::size_t j = it->second.back();
    it->second.pop_back();
    used_a[i] = used_b[j] = 1;
    ++out.common;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (used_a[i]) continue;
    const auto it = by_handle.find(a[i].item->handle);
    if (it == by_handle.end() || used_b[it->second]) continue;
    const Obj& o = b[it->second];
    // A handle that now belongs to another type of object isn't a change: the two end up as one
    // added and one removed.
    if (o.item->kind.type_name() != a[i].item->kind.type_name()) continue;
    used_a[i] = used_b[it->second] = 1;
    // At least one of the two flags is true here, since a pair equal in both would have been
    // matched in the first pass.
    out.changed.push_back({a[i].item->handle, o.item->handle, o.geometry_sig != a[i].geometry_sig,
                           o.props_sig != a[i].props_sig});
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!used_a[i]) out.added.push_back(a[i].item->handle);
  }
  for (std::size_t j = 0; j < b.size(); ++j) {
    if (!used_b[j]) out.removed.push_back(b[j].item->handle);
  }
  return out;
}

namespace {

// [SECTION] Change areas

std::vector<geom::Bounds2> regions(const doc::Drawing& mine, const doc::Drawing& theirs, const Diff& d) {
  // Turns the differences into a few boxes to step through: measure the objects, lay a grid of
  // kCells by kCells over their common extent, and merge the boxes that share a cell.
  std::vector<geom::Bounds2> boxes;
  const auto measure = [&boxes](const doc::Drawing& dr, doc::Handle h) {
    const auto e = dr.entity(h);
    if (!e) return;
    const geom::Bounds2 b = doc::extents::entity_bounds(dr, *e, 0);
    // Leaves out empty bounds, whose minimum exceeds the maximum, and infinite or NaN ones, which
    // would spoil the common extent.
    if (b.min.x <= b.max.x && b.min.y <= b.max.y && std::isfinite(b.min.x) && std::isfinite(b.min.y) &&
        std::isfinite(b.max.x) && std::isfinite(b.max.y)) {
      boxes.push_back(b);
    }
  };
  for (const doc::Handle h : d.added) measure(mine, h);
  for (const doc::Handle h : d.removed) measure(theirs, h);
  // Measured in both drawings, so a moved object marks the place it left as well as the one it has
  // now.
  for (const Changed& c : d.changed) {
    measure(mine, c.mine);
    measure(theirs, c.theirs);
  }
  if (boxes.empty()) return {};
  geom::Bounds2 u;
  for (const auto& b : boxes) u = geom::Bounds2::union_(u, b);
  // Keeps the divisions below from dividing by zero when all the boxes lie on one line or point.
  const double w = std::max(u.max.x - u.min.x, 1e-9);
  const double h = std::max(u.max.y - u.min.y, 1e-9);
  // The map sorts by key, so the negated row puts the top row first and goes left to right within
  // it. This is the order in which step() visits the areas.
  std::map<std::pair<int, int>, geom::Bounds2> cells;  // (−row, column)
  // A box goes whole into the cell of its centre, so an area can reach beyond its cell and overlap
  // others.
  for (const auto& b : boxes) {
    const geom::Vec2 c = b.center();
    const auto cell = [](double t) {
      const double f = std::floor(t * kCells);
      // Written as a negation so that NaN lands in cell 0 as well. At the other end t = 1 gives
      // kCells, one too many, and is brought back to the last cell.
      if (!(f >= 0)) return 0;
      return f > kCells - 1 ? kCells - 1 : static_cast<int>(f);
    };
    const int col = cell((c.x - u.min.x) / w);
    const int row = cell((c.y - u.min.y) / h);
    auto [it, fresh] = cells.try_emplace({-row, col}, b);
    if (!fresh) it->second = geom::Bounds2::union_(it->second, b);
  }
  std::vector<geom::Bounds2> out;
  out.reserve(cells.size());
  for (const auto& [key, box] : cells) out.push_back(box);
  return out;
}

JsonValue point(geom::Vec2 p) { return JsonValue(JsonArray{JsonValue(p.x), JsonValue(p.y)}); }

// Looks at no more than the first kMaxListed handles to keep the answer short. The full numbers
// are in `counts`.
JsonValue listed(const doc::Drawing& d, const std::vector<doc::Handle>& handles) {
  JsonArray out;
  for (std::size_t i = 0; i < handles.size() && i < kMaxListed; ++i) {
    const auto e = d.entity(handles[i]);
    if (!e) continue;
    out.emplace_back(JsonObject{{"handle", handles[i].hex()}, {"type", std::string(e->kind.type_name())}});
  }
  return JsonValue(std::move(out));
}

// [SECTION] The other drawing

struct Other {
  // Shared ownership: the comparison can keep the drawing after its document is closed.
  std::shared_ptr<const doc::Drawing> drawing;
  std::string label;
};

// Takes either kind of slash, whatever the platform: both "a/b.dwg" and "a\b.dwg" give "b.dwg".
std::string file_name(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Finds the drawing to compare with, trying `document`, then `path`, then `data`. The first one
// given decides, and a failure there doesn't fall through to the next.
std::expected<Other, EngineError> other_drawing(const Session& s, const JsonValue& params) {
  const std::string required = "`path`, `data` (base64) or `document` is required";
  if (!params.is_object()) return std::unexpected(bad(kCompareId, io_hooks_installed() ? required : std::string(kNoFileFormats)));
  if (const JsonValue* doc = params.find("document"); doc && !doc->is_null()) {
    const auto refuse = [&] { return std::unexpected(bad(kCompareId, "no open drawing " + to_json(*doc))); };
    // Only a real JSON number is an index. A string such as "2" is looked up as a title.
    if (const auto n = doc->as_f64(); n && doc->is_number()) {
      // Indexes count from 0: with three open drawings 0 to 2 are accepted, 3 and 1.5 refused. The
      // negated test also turns away NaN, which must not reach the cast.
      if (!(*n >= 0) || *n != std::floor(*n) || *n >= static_cast<double>(s.documents.size())) return refuse();
      const DocState& d = s.documents[static_cast<std::size_t>(*n)];
      return Other{d.drawing, d.title};
    }
    if (const auto title = doc->as_string()) {
      std::string_view t = *title;
      while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
      while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
      // Titles match without regard to case, and the first match wins.
      for (const DocState& d : s.documents) {
        if (ascii_iequals(d.title, t)) return Other{d.drawing, d.title};
      }
    }
    return refuse();
  }
  // Comes after the `document` branch because comparing two open drawings needs no file formats.
  if (!io_hooks_installed()) return std::unexpected(bad(kCompareId, kNoFileFormats));
  if (const auto path = str_param(params, "path")) {
    auto bytes = file::read_drawing_file(kCompareId, *path);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string name = file_name(*path);
    auto d = read_drawing(*bytes, name);
    if (!d) return std::unexpected(bad(kCompareId, name + ": " + d.error()));
    return Other{std::make_shared<const doc::Drawing>(std::move(*d)), name};
  }
  if (const auto data = str_param(params, "data")) {
    auto bytes = file::base64_decode(*data);
    if (!bytes) return std::unexpected(bad(kCompareId, "invalid base64"));
    const auto given = str_param(params, "name");
    // read_drawing is given a name along with the bytes, so unnamed data gets a default one, which
    // also serves as the label.
    const std::string name = given ? std::string(*given) : std::string("Drawing.dxf");
    auto d = read_drawing(*bytes, name);
    if (!d) return std::unexpected(bad(kCompareId, name + ": " + d.error()));
    return Other{std::make_shared<const doc::Drawing>(std::move(*d)), name};
  }
  return std::unexpected(bad(kCompareId, required));
}

// [SECTION] Machine and rows

class CompareM final : public Interactive {
 public:
  std::string name() const override { return "COMPARE"; }
  Prompt prompt(const Session&) const override {
    Accept a;
    a.text = true;
    a.enter = true;
    return Prompt::ask("Enter the drawing to compare with (an open drawing's name or a file path)", a);
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Anything but text, Enter included, ends the command without an error.
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) return Step::Done;
    // Outer blanks go first, then the quotes around a pasted path. Blanks inside the quotes are
    // kept.
    std::string_view v = t->text;
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    if (v.empty()) return Step::Done;
    bool open = false;
    // The title of another open drawing wins over a file path. The active drawing is skipped, so
    // its own title is read as a path.
    for (std::size_t i = 0; i < s.documents.size(); ++i) {
      if (i != s.active && ascii_iequals(s.documents[i].title, v)) open = true;
    }
    const JsonValue params(JsonObject{{open ? "document" : "path", std::string(v)}});
    auto r = run_compare(s, params);
    if (!r) return std::unexpected(r.error());
    // find() is used without a null test because run_compare puts `message` in each result it
    // returns. Keep that key there.
    if (const auto m = r->find("message")->as_string()) s.echo(std::string(*m));
    return Step::Done;
  }
};

std::expected<std::unique_ptr<Interactive>, EngineError> make_compare(const Session&) {
  return std::make_unique<CompareM>();
}
RunResult run_next(Session& s, const JsonValue&) { return step(s, 1); }
RunResult run_previous(Session& s, const JsonValue&) { return step(s, -1); }
RunResult run_close_row(Session& s, const JsonValue&) { return run_close(s); }

// Fills in a registry row for this module. Fields not set here, such as the aliases, keep their
// defaults, and has_doc is the availability test for all four commands.
CommandSpec row(std::string_view id, std::string_view label, std::vector<std::string_view> menu,
                std::string_view params, CommandSpec::Factory factory, CommandSpec::Run run) {
  CommandSpec r;
  r.id = id;
  r.label = label;
  r.menu = std::move(menu);
  r.params = params;
  r.factory = factory;
  r.available = has_doc;
  r.run = run;
  return r;
}

}  // namespace

RunResult run_compare(Session& s, const JsonValue& params) {
  auto other = other_drawing(s, params);
  if (!other) return std::unexpected(other.error());
  const DocState* state = s.state();
  if (state == nullptr) return std::unexpected(EngineError::no_document());
  // Compares the drawing objects, not their content, so the saved file of the active drawing can
  // still be compared with it.
  if (state->drawing == other->drawing) return std::unexpected(bad(kCompareId, "a drawing can't be compared with itself"));
  // The active space is looked up by name in both drawings. If the other one lacks that layout,
  // its list is empty and all objects here count as added.
  const std::optional<std::string> space = s.layout_space();
  // Holds on to the drawing while the lists below point into it.
  const std::shared_ptr<const doc::Drawing> mine = state->drawing;
  bool truncated = false;
  const std::vector<Obj> a = objects(*mine, space, truncated);
  const std::vector<Obj> b = objects(*other->drawing, space, truncated);
  const Diff d = diff(a, b);
  std::vector<geom::Bounds2> areas = regions(*mine, *other->drawing, d);

  JsonArray changed;
  for (std::size_t i = 0; i < d.changed.size() && i < kMaxListed; ++i) {
    const Changed& c = d.changed[i];
    const auto e = mine->entity(c.mine);
    if (!e) continue;
    // One of the flags is always set, so "properties" is right for the last case.
    const char* what = c.geometry && c.props ? "geometry and properties" : (c.geometry ? "geometry" : "properties");
    changed.emplace_back(JsonObject{{"handle", c.mine.hex()},
                                    {"other", c.theirs.hex()},
                                    {"type", std::string(e->kind.type_name())},
                                    {"what", what}});
  }
  JsonArray regions_json;
  for (const auto& r : areas) regions_json.emplace_back(JsonArray{point(r.min), point(r.max)});
  std::string message = "Compared with " + other->label + ": " + std::to_string(d.added.size()) +
                        " only in this drawing, " + std::to_string(d.removed.size()) + " only in " + other->label +
                        ", " + std::to_string(d.changed.size()) + " changed, " + std::to_string(d.common) + " the same";
  if (truncated) message += " (only the first " + std::to_string(kMaxObjects) + " objects of each were compared)";
  message += ".";
  JsonValue out(JsonObject{{"other", other->label},
                           {"added", listed(*mine, d.added)},
                           {"removed", listed(*other->drawing, d.removed)},
                           {"changed", JsonValue(std::move(changed))},
                           {"counts", JsonObject{{"added", d.added.size()},
                                                 {"removed", d.removed.size()},
                                                 {"changed", d.changed.size()},
                                                 {"common", d.common}}},
                           {"regions", JsonValue(std::move(regions_json))},
                           {"truncated", truncated},
                           {"message", message}});
  // The session gets the full lists, not the shortened ones of the answer. The areas are moved out
  // here, so the JSON above has to be built first.
  engine::compare::Comparison c;
  c.other = other->label;
  c.added = d.added;
  c.removed = d.removed;
  for (const Changed& ch : d.changed) c.changed.emplace_back(ch.mine, ch.theirs);
  c.regions = std::move(areas);
  c.space = space;
  c.drawing = other->drawing;
  // Ties the comparison to this document; step() refuses to use it in another.
  c.doc_uid = state->uid;
  c.common = d.common;
  c.truncated = truncated;
  // Set only after everything above has succeeded, so a failed COMPARE leaves the earlier
  // comparison in place.
  s.comparison = std::move(c);
  s.touch();
  return out;
}

// Moves the cursor one area forward or back, going round at the ends, and zooms there.
RunResult step(Session& s, int direction) {
  const DocState* state = s.state();
  if (state == nullptr) return std::unexpected(EngineError::no_document());
  if (!s.comparison || s.comparison->doc_uid != state->uid) {
    return std::unexpected(bad(kCompareId, "no comparison: run COMPARE first"));
  }
  engine::compare::Comparison& c = *s.comparison;
  const std::size_t n = c.regions.size();
  // Must return before the remainders below, which would divide by zero.
  if (n == 0) return JsonValue(JsonObject{{"region", nullptr}, {"of", 0}, {"message", "No differences."}});
  std::size_t i = 0;
  if (c.cursor) {
    // Adding n before taking 1 off keeps the unsigned value from wrapping: with 4 areas, stepping
    // back from 0 gives (0 + 4 - 1) % 4 = 3.
    i = direction > 0 ? (*c.cursor + 1) % n : (*c.cursor + n - 1) % n;
  } else {
    // The first step starts at the first area, or at the last one when going back.
    i = direction > 0 ? 0 : n - 1;
  }
  c.cursor = i;
  const geom::Bounds2 r = c.regions[i];
  // The margin on each side equals the longer side of the area: 10 by 4 gives a window of 30 by
  // 24. The minimum of 0.001 gives a single point a window with some size.
  const double p = std::max({r.max.x - r.min.x, r.max.y - r.min.y, 0.001});
  const JsonValue zoom(JsonObject{{"mode", "window"},
                                  {"p1", point({r.min.x - p, r.min.y - p})},
                                  {"p2", point({r.max.x + p, r.max.y + p})}});
  if (auto z = s.execute("zoom", zoom); !z) return std::unexpected(z.error());
  // `region` counts from 0, the message from 1.
  return JsonValue(JsonObject{{"region", i},
                              {"of", n},
                              {"message", "Change area " + std::to_string(i + 1) + " of " + std::to_string(n) + "."}});
}

// Closing when there is no comparison isn't an error; `closed` is then false.
JsonValue run_close(Session& s) {
  const bool had = s.comparison.has_value();
  s.comparison.reset();
  s.touch();
  return JsonValue(JsonObject{{"closed", had}});
}

// Built once on the first call. The stepping and closing rows have no factory, since they ask for
// nothing.
std::span<const CommandSpec> specs() {
  static const std::vector<CommandSpec> rows{
      row("compare", "Compare Drawings...", {"Tools", "Compare Drawings..."},
          "{path} | {data: base64, name} | {document: index or title} \u2192 {other, added: [{handle, type}], "
          "removed, changed: [{handle, other, type, what}], counts: {added, removed, changed, common}, regions, "
          "truncated, message}",
          make_compare, run_compare),
      row("compare.next", "Next Change", {}, "\u2192 {region, of}: zoom to the next area with changes", nullptr,
          run_next),
      row("compare.previous", "Previous Change", {}, "\u2192 {region, of}", nullptr, run_previous),
      row("compareclose", "Close Comparison", {}, "{}: end the comparison and its overlay", nullptr, run_close_row),
  };
  return rows;
}

}  // namespace kavrel::commands::compare
