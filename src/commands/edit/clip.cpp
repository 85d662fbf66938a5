// Selection and clipboard commands of the edit family: scripted forms and
// the SELECT, COPYBASE and paste machines.
#include "commands/edit/clip.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/select_feed.hpp"
#include "doc/extents.hpp"
#include "doc/text.hpp"
#include "engine/clipboard/clipboard.hpp"
#include "engine/curves.hpp"
#include "engine/select/select.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::edit {

namespace {

using RunResult = std::expected<JsonValue, EngineError>;
using MachineResult = std::expected<std::unique_ptr<Interactive>, EngineError>;

JsonValue hex_list(const std::vector<doc::Handle>& handles) {
  JsonArray a;
  a.reserve(handles.size());
  for (const doc::Handle h : handles) a.emplace_back(h.hex());
  return JsonValue(std::move(a));
}

// Keeps the input order and leaves out handles on which curves::is_locked answers true. Cut and
// clear both filter through this before they touch the drawing; the copy commands do not, since
// copying changes nothing in it.
std::vector<doc::Handle> unlocked(const Session& s, const std::vector<doc::Handle>& handles) {
  std::vector<doc::Handle> out;
  for (const doc::Handle h : handles) {
    if (!curves::is_locked(s, h)) out.push_back(h);
  }
  return out;
}

// Typed points and picks on an object both count as a point; for a pick, the hit's own point is
// used. Other input gives nullopt, and the machines then decide whether to keep asking or to end.
std::optional<geom::Vec2> point_of(const Input& in) {
  if (const auto* p = in.as<Input::Point>()) return p->p;
  if (const auto* pk = in.as<Input::Picked>()) return pk->hit.point;
  return std::nullopt;
}

// Gives nullopt both when "at" is absent and when point_value cannot read it, so callers fall back
// to their default in either case.
std::optional<geom::Vec2> at_param(const JsonValue& params) {
  const JsonValue* at = params.find("at");
  return at ? point_value(*at) : std::nullopt;
}

}  // namespace

// The copies are taken by value from the drawing before the clipboard is handed anything. Handles
// the drawing does not know are skipped silently, so the returned number can be smaller than the
// list. The list is not deduplicated here.
std::expected<std::size_t, EngineError> copy_to_clip(Session& s, const std::vector<doc::Handle>& handles,
                                                     std::optional<geom::Vec2> base) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Entity> copies;
  for (const doc::Handle h : handles) {
    if (const auto e = d->entity(h)) copies.push_back(*e);
  }
  if (!base) {
    // The default base is the lower-left corner of the joined boxes. Boxes (2,3)-(5,6) and
    // (1,4)-(3,8) join to (1,3)-(5,8), which gives the base (1,3). Objects without a valid box are
    // left out of the union but are still copied; if none has one, the base is the origin.
    geom::Bounds2 all;
    for (const doc::Entity& e : copies) {
      const geom::Bounds2 b = doc::extents::entity_bounds(*d, e, 0);
      if (b.is_valid()) all = geom::Bounds2::union_(all, b);
    }
    base = all.is_valid() ? all.min : geom::Vec2{0, 0};
  }
  // Counted before the move below, after which copies no longer holds the entities.
  const std::size_t n = copies.size();
  if (auto r = clipboard::copy(s, std::move(copies), *base); !r) return std::unexpected(r.error());
  return n;
}

RunResult run_copyclip(Session& s, const JsonValue& params) {
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  auto n = copy_to_clip(s, *handles, std::nullopt);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"copied", *n}});
}

// A missing or unreadable "base" is no error: nullopt makes copy_to_clip work out the corner
// itself, the same as in run_copyclip.
RunResult run_copybase(Session& s, const JsonValue& params) {
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  const JsonValue* base = params.find("base");
  auto n = copy_to_clip(s, *handles, base ? point_value(*base) : std::nullopt);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"copied", *n}});
}

RunResult run_cut(Session& s, const JsonValue& params) {
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  // Objects on locked layers are neither copied nor erased, so the clipboard and the drawing
  // change by the same set.
  const std::vector<doc::Handle> rest = unlocked(s, *handles);
  auto n = copy_to_clip(s, rest, std::nullopt);
  if (!n) return std::unexpected(n.error());
  // Copying comes first: if it fails, the function has already returned and the drawing is
  // untouched. The drawing is opened for change only when something was copied.
  if (*n > 0) {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    for (const doc::Handle h : rest) (void)(*d)->remove_entity(h);
  }
  s.set_selection({});
  return JsonValue(JsonObject{{"cut", *n}});
}

RunResult run_clear(Session& s, const JsonValue&) {
  const std::vector<doc::Handle> rest = unlocked(s, s.selection());
  if (!s.has_document()) return std::unexpected(EngineError::no_document());
  std::size_t erased = 0;
  // Looks through the read-only drawing first, so that doc_mut is not asked for when none of the
  // selected handles exists any more. The has_document test above must come before this, as the
  // lambda dereferences the drawing.
  const bool any = std::ranges::any_of(rest, [&](doc::Handle h) { return s.drawing()->entity(h) != nullptr; });
  if (any) {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    for (const doc::Handle h : rest) {
      // Counts removals that succeeded, so stale handles do not inflate the reported number.
      if ((*d)->remove_entity(h)) ++erased;
    }
  }
  s.set_selection({});
  return JsonValue(JsonObject{{"erased", erased}});
}

// Selects what is visible in the current space and not on a locked layer. A space without a store
// gives an empty selection, not an error.
RunResult run_selectall(Session& s, const JsonValue&) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Handle> found;
  if (const doc::EntityStore* store = d->space(s.space())) {
    // Built once for the whole loop and shared by the visibility test and the lock test.
    const doc::LayerLookup layers(d->layers);
    for (const auto& e : store->iter()) {
      if (!d->is_visible(*e, layers)) continue;
      const doc::Layer* layer = layers.find(e->common.layer);
      // An entity whose layer cannot be found is treated as not locked and stays selectable.
      if (layer != nullptr && layer->locked) continue;
      found.push_back(e->handle);
    }
  }
  s.set_selection(std::move(found));
  // Read back from the session because found has been moved from.
  return JsonValue(JsonObject{{"selected", s.selection().size()}});
}

RunResult run_deselect(Session& s, const JsonValue&) {
  s.set_selection({});
  return JsonValue(JsonObject{{"selected", 0}});
}

// The ways of choosing are tried in a fixed order: clear, window, at, fence, then targets. The
// first usable one wins, and later parameters are ignored.
RunResult run_select(Session& s, const JsonValue& params) {
  if (const JsonValue* clear = params.find("clear"); clear && clear->if_bool() && *clear->if_bool()) {
    s.set_selection({});
    return JsonValue(JsonObject{{"selected", 0}});
  }
  const doc::Space space = s.space();
  const JsonValue* add_v = params.find("add");
  const bool add = add_v && add_v->if_bool() && *add_v->if_bool();
  // Unset means no way of choosing has applied yet; an empty vector means one did and hit nothing.
  // The difference matters: a pick that misses must not fall through to the fence or to targets.
  std::optional<std::vector<doc::Handle>> found;
  if (const JsonValue* window = params.find("window"); window && window->if_array()) {
    std::vector<geom::Vec2> corners;
    bool all = true;
    for (const JsonValue& v : *window->if_array()) {
      const auto p = point_value(v);
      // One unreadable corner drops the whole window, and the search goes on with "at". A readable
      // window with fewer than two corners is an error instead; corners past the second are
      // ignored.
      if (!p) {
        all = false;
        break;
      }
      corners.push_back(*p);
    }
    if (all) {
      if (corners.size() < 2) return std::unexpected(bad("select", "window needs 2 corners"));
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      // Growing the box by both corners lets them come in any order: (5,1) and (2,4) give
      // (2,1)-(5,4).
      geom::Bounds2 box;
      box.extend(corners[0]);
      box.extend(corners[1]);
      const JsonValue* crossing = params.find("crossing");
      found = select::select_window(*d, space, box, crossing && crossing->if_bool() && *crossing->if_bool());
    }
  }
  if (!found) {
    if (const auto at = at_param(params)) {
      double tolerance = 0;
      const JsonValue* ap = params.find("aperture");
      const auto ap_v = ap ? ap->as_f64() : std::nullopt;
      // A missing, non-numeric, infinite or NaN aperture falls back to the session's pick
      // tolerance.
      if (ap_v && std::isfinite(*ap_v)) {
        tolerance = *ap_v;
      } else {
        tolerance = s.pick_tolerance();
      }
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      found.emplace();
      if (const auto h = select::pick(*d, space, at->x, at->y, tolerance)) found->push_back(*h);
    }
  }
  if (!found) {
    if (const auto fence = points_param(params, "fence")) {
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      found = select::select_fence(*d, space, *fence);
    }
  }
  if (!found) {
    auto t = targets(s, params);
    if (!t) return std::unexpected(t.error());
    found = std::move(*t);
  }
  // With A selected and B found, "add" passes on A, B; without it, only B. With "add", a miss
  // therefore hands back the old selection, and without it the selection is emptied.
  std::vector<doc::Handle> next = add ? s.selection() : std::vector<doc::Handle>{};
  next.insert(next.end(), found->begin(), found->end());
  s.set_selection(std::move(next));
  // The reply is built from what the session holds after the call, not from the list passed in.
  const std::vector<doc::Handle> stored = s.selection();
  return JsonValue(JsonObject{{"selected", stored.size()}, {"handles", hex_list(stored)}});
}

RunResult run_paste(Session& s, const JsonValue& params) {
  if (s.clip.empty()) return std::unexpected(bad("pasteclip", clipboard::kEmpty));
  geom::Mat3 m = geom::Mat3::identity();
  // The shift carries the clipboard's base point onto "at": base (10,5) and at (12,9) move
  // everything by (2,4). Without "at" the identity stays, and the objects keep their stored
  // coordinates.
  if (const auto at = at_param(params)) m = geom::Mat3::translate(*at - s.clip_base);
  auto handles = clipboard::paste(s, m);
  if (!handles) return std::unexpected(handles.error());
  return JsonValue(JsonObject{{"handles", hex_list(*handles)}});
}

RunResult run_pasteorig(Session& s, const JsonValue&) {
  auto handles = clipboard::paste(s, geom::Mat3::identity());
  if (!handles) return std::unexpected(handles.error());
  return JsonValue(JsonObject{{"handles", hex_list(*handles)}});
}

RunResult run_pasteblock(Session& s, const JsonValue& params) {
  const geom::Vec2 at = at_param(params).value_or(s.clip_base);
  auto handle = clipboard::paste_block(s, at);
  if (!handle) return std::unexpected(handle.error());
  // The name is looked up through the new insert, since paste_block hands back only its handle. It
  // stays empty if the handle does not lead to an insert.
  std::string block;
  if (const doc::Drawing* d = s.drawing()) {
    if (const auto e = d->entity(*handle)) {
      if (const auto* ins = e->kind.get_if<doc::Insert>()) block = ins->block;
    }
  }
  return JsonValue(JsonObject{{"handle", handle->hex()}, {"block", block}});
}

// [SECTION] Machines

namespace {

// Leaves the choosing to the phase, which gets the session with each input. Any outcome other than
// Continue ends the command.
class SelectM final : public Interactive {
 public:
  std::string name() const override { return "SELECT"; }
  Prompt prompt(const Session&) const override { return phase_.prompt(); }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    auto fed = phase_.feed(s, in);
    if (!fed) return std::unexpected(fed.error());
    return fed->kind == SelectPhase::Fed::Kind::Continue ? Step::Continue : Step::Done;
  }

 private:
  SelectPhase phase_;
};

// Runs in two stages, told apart by base_: while it is unset, input is read as the base point;
// afterwards input goes to the selection phase. Objects selected beforehand make the second stage
// unnecessary.
class CopyBaseM final : public Interactive {
 public:
  std::string name() const override { return "COPYBASE"; }
  Prompt prompt(const Session&) const override {
    if (base_) return phase_.prompt();
    Accept a;
    a.point = true;
    a.enter = true;
    return Prompt::ask("Specify base point", a);
  }
  std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<doc::Handle> chosen = s.selection();
    // Takes over the existing selection only if the pickfirst setting is on. The handles are
    // parked in phase_ until the base point arrives.
    if (s.settings.pickfirst && !chosen.empty()) {
      s.remember_selection(chosen);
      phase_.handles = chosen;
      preselected_ = true;
    }
    return Step::Continue;
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!base_) {
      const auto p = point_of(in);
      if (!p) return Step::Continue;
      base_ = *p;
      // Without a preselection the machine goes on to ask for objects. With one, it copies at once
      // and leaves the selection as it was, while the path below clears it after copying.
      if (!preselected_) return Step::Continue;
      auto n = copy_to_clip(s, phase_.handles, base_);
      if (!n) return std::unexpected(n.error());
      return Step::Done;
    }
    Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
    // A set answer means the phase has already decided this step; picked.handles is used only when
    // there is none.
    if (picked.answer) return *picked.answer;
    auto n = copy_to_clip(s, picked.handles, base_);
    if (!n) return std::unexpected(n.error());
    s.set_selection({});
    return Step::Done;
  }

 private:
  std::optional<geom::Vec2> base_;
  SelectPhase phase_;
  bool preselected_ = false;
};

// One machine for three commands, chosen by mode_: 0 pastes the objects, 1 pastes them as a block,
// 2 pastes them at their original coordinates.
class PasteM final : public Interactive {
 public:
  explicit PasteM(std::uint8_t mode) : mode_(mode) {}
  std::string name() const override {
    return mode_ == 0 ? "PASTECLIP" : (mode_ == 1 ? "PASTEBLOCK" : "PASTEORIG");
  }
  Prompt prompt(const Session&) const override {
    Accept a;
    a.point = true;
    a.enter = true;
    return Prompt::ask("Specify insertion point", a);
  }
  std::expected<Step, EngineError> begin(Session& s) override {
    if (s.clip.empty()) {
      s.echo("Clipboard is empty.");
      return Step::Done;
    }
    // Mode 2 needs no point, so it finishes here without prompting; input therefore handles only
    // modes 0 and 1.
    if (mode_ == 2) {
      auto r = clipboard::paste(s, geom::Mat3::identity());
      if (!r) return std::unexpected(r.error());
      return Step::Done;
    }
    return Step::Continue;
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Tested before point_of, which gives nullopt for Enter as well: Enter ends the command
    // without pasting, while other input without a point keeps the prompt open.
    if (in.is<Input::Enter>()) return Step::Done;
    const auto p = point_of(in);
    if (!p) return Step::Continue;
    if (mode_ == 1) {
      auto r = clipboard::paste_block(s, *p);
      if (!r) return std::unexpected(r.error());
    } else {
      auto r = clipboard::paste(s, geom::Mat3::translate(*p - s.clip_base));
      if (!r) return std::unexpected(r.error());
    }
    return Step::Done;
  }
  // Uses the same shift as the point paste in input, with the cursor in place of the chosen point.
  // At most kMaxPreview objects are shown: with 1200 on the clipboard, the first 500 are
  // transformed at each call.
  std::vector<doc::EntityKind> preview(const Session& s, geom::Vec2 cursor) const override {
    std::vector<doc::EntityKind> out;
    const geom::Mat3 m = geom::Mat3::translate(cursor - s.clip_base);
    const std::size_t n = std::min(s.clip.size(), kMaxPreview);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Works on a copy, because the clipboard's own entities must keep their coordinates for the
      // paste itself and for the next preview.
      doc::EntityKind k = s.clip[i].kind;
      k.transform(m);
      out.push_back(std::move(k));
    }
    return out;
  }

 private:
  std::uint8_t mode_ = 0;
};

}  // namespace

MachineResult make_select(const Session&) { return std::make_unique<SelectM>(); }
MachineResult make_cutclip(const Session&) { return std::make_unique<SelectRun>("cutclip", "CUTCLIP"); }
MachineResult make_copyclip(const Session&) { return std::make_unique<SelectRun>("copyclip", "COPYCLIP"); }
MachineResult make_copybase(const Session&) { return std::make_unique<CopyBaseM>(); }
// The number passed here and in the two factories below must match the mode tests in PasteM's
// name, begin and input.
MachineResult make_pasteclip(const Session&) { return std::make_unique<PasteM>(0); }
MachineResult make_pasteblock(const Session&) { return std::make_unique<PasteM>(1); }
MachineResult make_pasteorig(const Session&) { return std::make_unique<PasteM>(2); }

}  // namespace kavrel::commands::edit
