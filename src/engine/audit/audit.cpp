// Audit records, the entity actions, the report, and the passes over the
// tables, the current settings, the handle seed and the entities themselves.
#include "engine/audit/audit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "doc/finite.hpp"
#include "doc/layer.hpp"
#include "doc/linetype.hpp"
#include "doc/mleader_style.hpp"
#include "doc/styles.hpp"
#include "doc/table_style.hpp"
#include "engine/audit/walk.hpp"

namespace kavrel::engine::audit {

namespace {

// Runs the audit as a fixed sequence of passes, each of which repairs the drawing and appends its
// findings to one shared list. The table pass comes early because later ones fall back on names it
// guarantees, such as layer 0, ByLayer and Standard. The entity pass walks the places from
// locations(), collects actions while reading a store, and hands them to apply() once that place
// has been walked. Report then turns the finished list into text or JSON without needing the
// drawing.
constexpr std::size_t kMaxLines = 100;

// For findings about no single entity: the handle stays empty, so to_json() omits the key and
// message() drops the "object" part. The kind is kept as a view and must outlive the Issue, which
// the literals passed here do.
Issue plain(std::string_view kind, std::string location, std::string message, std::string fix) {
  return Issue{kind, std::move(location), std::nullopt, std::move(message), std::move(fix)};
}

// A handle no entity holds and none was handed out before, for when the
// seed is used up.
class FreshHandles {
 public:
  explicit FreshHandles(doc::Drawing& d) : d_(d) {}
  // The drawing's own seed is tried first. When it gives nothing, the handles in use are gathered
  // once and probed upwards from 1, as 0 stands for no handle. With 1, 2 and 4 in use the search
  // gives 3, then 5.
  doc::Handle next() {
    if (auto h = d_.take_handle()) return *h;
    if (!used_) used_ = all_handles(d_);
    while (used_->contains(doc::Handle(probe_))) ++probe_;
    const doc::Handle h(probe_++);
    used_->insert(h);
    return h;
  }

 private:
  doc::Drawing& d_;
  std::optional<std::unordered_set<doc::Handle>> used_;
  std::uint64_t probe_ = 1;
};

}  // namespace

// [SECTION] Records

JsonValue Issue::to_json() const {
  JsonObject o = JsonObject::ordered({{"kind", JsonValue(kind)}, {"location", JsonValue(location)}});
  if (handle) o.push_back("handle", JsonValue(*handle));
  o.push_back("message", JsonValue(message));
  o.push_back("fix", JsonValue(fix));
  return JsonValue(std::move(o));
}

Issue issue(std::string_view kind, std::string location, doc::Handle handle, std::string message, std::string fix) {
  return Issue{kind, std::move(location), handle.hex(), std::move(message), std::move(fix)};
}

std::string Loc::label(const doc::LayoutList& layouts) const {
  if (std::holds_alternative<Model>(where)) return "Model";
  if (const auto* l = std::get_if<Layout>(&where)) {
    if (l->index >= layouts.size()) return "layout ?";
    return "layout " + layouts[l->index].name;
  }
  return "block " + std::get<Block>(where).name;
}

const doc::EntityStore* Loc::store(const doc::Drawing& d) const {
  if (std::holds_alternative<Model>(where)) return &d.model.get();
  if (const auto* l = std::get_if<Layout>(&where)) {
    return l->index < d.layouts->size() ? &(*d.layouts)[l->index].entities : nullptr;
  }
  const auto& map = d.blocks.get();
  const auto it = map.find(std::get<Block>(where).name);
  return it != map.end() && it->second ? &it->second->entities : nullptr;
}

// Holds layout indexes and copies of block names rather than pointers into the drawing, so the
// list stays usable while a caller changes entities place by place. Adding or removing layouts
// meanwhile would shift what the indexes mean.
std::vector<Loc> locations(const doc::Drawing& d) {
  std::vector<Loc> out;
  out.push_back(Loc::model());
  for (std::size_t i = 0; i < d.layouts->size(); ++i) out.push_back(Loc::layout(i));
  for (const auto& [name, block] : d.blocks.get()) out.push_back(Loc::block(name));
  return out;
}

// Repeated handles collapse into one entry, and an entity without a handle adds 0. The set is a
// snapshot that goes out of date once entities are removed or re-handled.
std::unordered_set<doc::Handle> all_handles(const doc::Drawing& d) {
  std::unordered_set<doc::Handle> out;
  detail::each_store(d, [&](const doc::EntityStore& s) { out.reserve(out.size() + s.size()); });
  detail::each_entity(d, [&](const doc::Entity& e) { out.insert(e.handle); });
  return out;
}

// [SECTION] Actions

void apply(doc::Drawing& d, const Loc& loc, std::vector<Action> actions) {
  if (actions.empty()) return;
  // The new handles are drawn before the store changes, so the fallback search in FreshHandles
  // still counts the handles of entities about to be removed as taken.
  std::vector<doc::Handle> fresh;
  {
    FreshHandles handles(d);
    for (const Action& a : actions) {
      if (std::holds_alternative<Action::Rehandle>(a.change)) fresh.push_back(handles.next());
    }
  }
  doc::EntityStore* store = nullptr;
  if (std::holds_alternative<Loc::Model>(loc.where)) {
    store = &d.model.mut();
  } else if (const auto* l = std::get_if<Loc::Layout>(&loc.where)) {
    if (l->index < d.layouts->size()) store = &d.layouts.mut()[l->index].entities;
  } else if (doc::Block* b = d.block_mut(std::get<Loc::Block>(loc.where).name)) {
    store = &b->entities;
  }
  if (store == nullptr) return;
  // Moves in step with the Rehandle actions: for Remove, Rehandle, Rehandle, fresh holds two
  // handles, used at 0 and 1. The loop above and this one must pick out the same actions, or
  // handles would shift.
  std::size_t next_fresh = 0;
  for (Action& a : actions) {
    if (auto* r = std::get_if<Action::Remove>(&a.change)) {
      (void)store->remove(r->handle);
    } else if (auto* p = std::get_if<Action::Replace>(&a.change)) {
      (void)store->replace(std::move(p->entity));
    } else {
      const doc::Handle old = std::get<Action::Rehandle>(a.change).handle;
      const doc::Handle h = fresh[next_fresh++];
      if (doc::EntityRef e = store->remove(old)) {
        doc::Entity copy = *e;
        copy.handle = h;
        store->push(std::move(copy));
      }
    }
  }
}

// [SECTION] Report

std::string Report::message() const {
  const std::size_t n = issues.size();
  std::string out;
  // The break goes before a line, not after it, so the text doesn't end in a newline.
  const auto line = [&](std::string_view text) {
    if (!out.empty()) out.push_back('\n');
    out.append(text);
  };
  for (std::size_t i = 0; i < std::min(n, kMaxLines); ++i) {
    const Issue& is = issues[i];
    std::string text = is.handle ? fmt::format("{}: object {}: {}", is.location, *is.handle, is.message)
                                 : fmt::format("{}: {}", is.location, is.message);
    if (fixed) text += fmt::format(" ({})", is.fix);
    line(text);
  }
  // With 103 unfixed findings the text has 100 finding lines, "… and 3 more", "Audit: 103 errors
  // found, 0 fixed." and the hint. Without findings it is the summary line alone.
  if (n > kMaxLines) line(fmt::format("\u2026 and {} more", n - kMaxLines));
  line(fmt::format("Audit: {} error{} found, {} fixed.", n, n == 1 ? "" : "s", fixed ? n : 0));
  if (n != 0 && !fixed) line("Run AUDIT and answer Yes to fix them.");
  return out;
}

JsonValue Report::to_json() const {
  JsonArray list;
  list.reserve(issues.size());
  for (const Issue& i : issues) list.push_back(i.to_json());
  const std::uint64_t n = issues.size();
  return JsonValue(JsonObject::ordered({{"errors", JsonValue(n)},
                                        {"fixed", JsonValue(fixed ? n : std::uint64_t{0})},
                                        {"issues", JsonValue(std::move(list))},
                                        {"message", JsonValue(message())}}));
}

// [SECTION] Repair

std::vector<Issue> repair(doc::Drawing& d) {
  std::vector<Issue> out;
  detail::read_notes(d, out);
  detail::tables(d, out);
  detail::current_settings(d, out);
  // Has to precede entities(), which draws new handles from the seed; a seed at or below a handle
  // in use could give out one that is taken.
  detail::handseed(d, out);
  detail::entities(d, out);
  detail::missing_blocks(d, out);
  // Taken after entities() has settled removals and new handles. missing_layers() adds no entities
  // and references() replaces them under their old handles, so the set holds until block_cycles().
  std::unordered_set<doc::Handle> handles = all_handles(d);
  detail::missing_layers(d, out);
  detail::references(d, handles, out);
  detail::block_cycles(d, out);
  // block_cycles() may have removed block references. With the old set, a group member or
  // constraint pointing at one of them would still pass.
  handles = all_handles(d);
  detail::groups(d, handles, out);
  detail::constraints(d, handles, out);
  return out;
}

namespace detail {

// [SECTION] Step 0: what reading the file repaired

void read_notes(doc::Drawing& d, std::vector<Issue>& out) {
  if (d.read_notes->empty()) return;
  for (const std::string& note : *d.read_notes) out.push_back(plain("fileRepaired", "file", note, "kept as read"));
  // Said once: a repaired drawing has nothing left to merge.
  d.read_notes.mut().clear();
}

// [SECTION] Step 1 and 2: tables

void tables(doc::Drawing& d, std::vector<Issue>& out) {
  const auto missing = [&](std::string_view word, std::string_view name) {
    out.push_back(plain("missingTableEntry", "tables", fmt::format("the {} \"{}\" is missing", word, name),
                        "recreated with default properties"));
  };
  if (d.layers.find("0") == nullptr) {
    missing("layer", "0");
    auto& list = d.layers.mut();
    // Relies on a default-built Layer being named 0, just as the styles below rely on their
    // default being Standard.
    list.insert(list.begin(), doc::Layer{});
  }
  static constexpr std::pair<std::string_view, std::string_view> kLinetypes[] = {
      {"ByBlock", ""}, {"ByLayer", ""}, {"Continuous", "Solid line"}};
  for (const auto& [name, description] : kLinetypes) {
    if (d.linetypes.find(name) != nullptr) continue;
    missing("linetype", name);
    d.linetypes.push_back(doc::Linetype{std::string(name), std::string(description), {}});
  }
  if (d.text_styles.find("Standard") == nullptr) {
    missing("text style", "Standard");
    auto& list = d.text_styles.mut();
    list.insert(list.begin(), doc::TextStyle{});
  }
  if (d.dim_styles.find("Standard") == nullptr) {
    missing("dimension style", "Standard");
    auto& list = d.dim_styles.mut();
    list.insert(list.begin(), doc::DimStyle{});
  }
  if (d.mleader_styles.find("Standard") == nullptr) {
    missing("multileader style", "Standard");
    auto& list = d.mleader_styles.mut();
    list.insert(list.begin(), doc::MLeaderStyle{});
  }
  const auto& tstyles = d.table_styles.get();
  if (std::none_of(tstyles.begin(), tstyles.end(),
                   [](const doc::TableStyle& s) { return ascii_iequals(s.name, "Standard"); })) {
    missing("table style", "Standard");
    auto& list = d.table_styles.mut();
    list.insert(list.begin(), doc::TableStyle{});
  }

  // Cross-references, against the tables as repaired above.
  std::vector<std::size_t> bad_layers;
  // Gathers indexes first and opens the list for writing only if there are any. Continuous exists
  // by now, because the loop over kLinetypes adds it when missing, so the replacement can't
  // dangle.
  for (std::size_t i = 0; i < d.layers->size(); ++i) {
    const doc::Layer& l = (*d.layers)[i];
    if (d.linetypes.find(l.linetype) != nullptr) continue;
    out.push_back(plain("missingLinetype", "tables",
                        fmt::format("layer \"{}\" uses linetype \"{}\", which doesn't exist", l.name, l.linetype),
                        "set to Continuous"));
    bad_layers.push_back(i);
  }
  if (!bad_layers.empty()) {
    auto& list = d.layers.mut();
    for (const std::size_t i : bad_layers) list[i].linetype = "Continuous";
  }
  std::vector<std::size_t> bad;
  for (std::size_t i = 0; i < d.dim_styles->size(); ++i) {
    const doc::DimStyle& s = (*d.dim_styles)[i];
    if (d.text_styles.find(s.text_style) != nullptr) continue;
    out.push_back(plain("missingTextStyle", "tables",
                        fmt::format("dimension style \"{}\" uses text style \"{}\", which doesn't exist", s.name,
                                    s.text_style),
                        "set to Standard"));
    bad.push_back(i);
  }
  if (!bad.empty()) {
    auto& list = d.dim_styles.mut();
    for (const std::size_t i : bad) list[i].text_style = "Standard";
  }
  // The index list is reused; leftover dimension style indexes would otherwise be applied to
  // multileader styles.
  bad.clear();
  for (std::size_t i = 0; i < d.mleader_styles->size(); ++i) {
    const doc::MLeaderStyle& s = (*d.mleader_styles)[i];
    if (d.text_styles.find(s.text_style) != nullptr) continue;
    out.push_back(plain("missingTextStyle", "tables",
                        fmt::format("multileader style \"{}\" uses text style \"{}\", which doesn't exist", s.name,
                                    s.text_style),
                        "set to Standard"));
    bad.push_back(i);
  }
  if (!bad.empty()) {
    auto& list = d.mleader_styles.mut();
    for (const std::size_t i : bad) list[i].text_style = "Standard";
  }
}

// [SECTION] Step 3: current settings

void current_settings(doc::Drawing& d, std::vector<Issue>& out) {
  // One row per checked header variable. The defaults are entries that tables() guarantees, so
  // this pass must follow it; a variable the header doesn't hold is skipped, not added.
  struct Current {
    std::string_view var;
    std::string_view word;
    std::string_view def;
    bool (*exists)(const doc::Drawing&, std::string_view);
  };
  static constexpr Current kCurrent[] = {
      {"CLAYER", "layer", "0", [](const doc::Drawing& d, std::string_view n) { return d.layers.find(n) != nullptr; }},
      {"CELTYPE", "linetype", "ByLayer",
       [](const doc::Drawing& d, std::string_view n) { return d.linetypes.find(n) != nullptr; }},
      {"TEXTSTYLE", "text style", "Standard",
       [](const doc::Drawing& d, std::string_view n) { return d.text_styles.find(n) != nullptr; }},
      {"DIMSTYLE", "dimension style", "Standard",
       [](const doc::Drawing& d, std::string_view n) { return d.dim_styles.find(n) != nullptr; }},
      {"CMLEADERSTYLE", "multileader style", "Standard",
       [](const doc::Drawing& d, std::string_view n) { return d.mleader_styles.find(n) != nullptr; }},
      {"CTABLESTYLE", "table style", "Standard",
       [](const doc::Drawing& d, std::string_view n) {
         const auto& l = d.table_styles.get();
         return std::any_of(l.begin(), l.end(), [&](const doc::TableStyle& s) { return ascii_iequals(s.name, n); });
       }},
  };
  for (const Current& c : kCurrent) {
    const doc::HVal* v = d.header->get(c.var);
    if (v == nullptr) continue;
    const std::string* s = v->if_str();
    if (s != nullptr && c.exists(d, *s)) continue;
    // Copied into text now, because s points into the header that set_str() changes below. A value
    // that isn't a string counts as a finding too.
    const std::string value = s != nullptr ? fmt::format("\"{}\"", *s) : std::string("a value that is not a name");
    out.push_back(plain("missingCurrent", "header",
                        fmt::format("the current {} ({}) is {}, which doesn't exist", c.word, c.var, value),
                        fmt::format("set to {}", c.def)));
    d.header.mut().set_str(c.var, c.def);
  }
}

// [SECTION] Step 4: handle seed

void handseed(doc::Drawing& d, std::vector<Issue>& out) {
  // Stays empty for a drawing without entities, where any seed is accepted.
  std::optional<std::uint64_t> largest;
  each_entity(d, [&](const doc::Entity& e) { largest = std::max(largest.value_or(0), e.handle.value); });
  if (!largest || d.handseed > *largest) return;
  out.push_back(plain("handseed", "header",
                      fmt::format("the next handle ({}) is not above the largest one in use ({})",
                                  doc::Handle(d.handseed).hex(), doc::Handle(*largest).hex()),
                      "moved past it"));
  // With a largest handle of 2F and a seed of 10, the seed becomes 30. At the top of the 64-bit
  // range it stays at the maximum, since adding 1 would wrap to 0.
  d.handseed = *largest == std::numeric_limits<std::uint64_t>::max() ? *largest : *largest + 1;
}

// [SECTION] Step 5: entity validity and handles

namespace {

// Returns the rest of a sentence that the caller begins with the type name, or nothing for a sound
// entity. Finite numbers are required of every kind; the size tests cover lines, circles, arcs and
// ellipses.
std::optional<std::string_view> geometry_fault(const doc::Entity& e) {
  if (!doc::finite::is_finite(e)) return "has infinite or undefined numbers";
  if (const auto* l = e.kind.get_if<doc::Line>()) {
    // Compared exactly, without a tolerance: a line from x = 0 to x = 1e-12 is kept.
    if (l->a.x == l->b.x && l->a.y == l->b.y && l->a.z == l->b.z) return "has zero length";
  } else if (const auto* c = e.kind.get_if<doc::Circle>()) {
    if (!(c->radius > 0)) return "has no radius";
  } else if (const auto* a = e.kind.get_if<doc::Arc>()) {
    if (!(a->radius > 0)) return "has no radius";
  } else if (const auto* el = e.kind.get_if<doc::Ellipse>()) {
    const double len = std::hypot(std::hypot(el->major.x, el->major.y), el->major.z);
    if (!(len > 0) || !(el->ratio > 0)) return "has no size";
  }
  return std::nullopt;
}

}  // namespace

void entities(doc::Drawing& d, std::vector<Issue>& out) {
  // Shared by all places, so repeats across places are caught as well. The first holder in
  // locations() order keeps the handle: with 2A in model space and in a block, the block's entity
  // gets the new one.
  std::unordered_set<doc::Handle> seen;
  for (const Loc& loc : locations(d)) {
    const doc::EntityStore* store = loc.store(d);
    if (store == nullptr) continue;
    seen.reserve(seen.size() + store->size());
    const std::string label = loc.label(d.layouts.get());
    std::vector<Action> actions;
    for (const doc::EntityRef& ref : store->iter()) {
      const doc::Entity& e = *ref;
      // Comes before the handle test and ends the check, since an entity to be removed needs no
      // new handle.
      if (const auto reason = geometry_fault(e)) {
        out.push_back(issue("invalidGeometry", label, e.handle, fmt::format("{} {}", e.kind.type_name(), *reason),
                            "removed"));
        actions.push_back(Action{Action::Remove{e.handle}});
        continue;
      }
      std::optional<std::string_view> reason;
      // Tested before the set, so two entities without handles are both reported as having none,
      // rather than the second as a duplicate.
      if (e.handle.value == 0) {
        reason = "has no handle";
      } else if (!seen.insert(e.handle).second) {
        reason = "has the same handle as another object";
      }
      if (!reason) continue;
      out.push_back(issue("duplicateHandle", label, e.handle, fmt::format("{} {}", e.kind.type_name(), *reason),
                          "given a new handle"));
      actions.push_back(Action{Action::Rehandle{e.handle}});
    }
    // Applied after the loop, because the store must not change while it is being iterated.
    apply(d, loc, std::move(actions));
  }
}

}  // namespace detail
}  // namespace kavrel::engine::audit
