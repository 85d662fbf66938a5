// Editing an array's source in place: the source objects of one item are
// copied into the drawing where that item shows them, the user edits them
// (and may draw more), and ARRAYCLOSE saves the result as the new source or
// discards it. The open edit is a mark on the array block's record, so undo
// and redo carry it with the drawing.
//
// Call flow:
//   open_source ─► (copies placed, mark set, copies selected)
//   close_source(save) ─► new source block ─► rebuild          (saved)
//                     └► copies and new objects removed          (discarded)
#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/array/edit/edit.hpp"
#include "commands/modify/work.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::array::edit {

using doc::Drawing;
using doc::Handle;
using geom::Mat3;
using geom::Vec2;

namespace source_impl {
namespace {

constexpr std::string_view kNoEdit = "No array is being edited.";

doc::Space space_or_model(const Drawing& d, Handle h) { return d.space_of(h).value_or(doc::Space::model()); }

bool array_exists(const Drawing& d, Handle h, std::string_view block) {
  const doc::EntityRef e = d.entity(h);
  if (!e) return false;
  const auto* ins = e->kind.get_if<doc::Insert>();
  return ins != nullptr && ascii_iequals(ins->block, block);
}

// The objects that make up the edited source: the placed copies still there,
// then what was drawn in the array's space while the edit was open.
std::vector<Handle> edited_objects(const Drawing& d, const OpenEdit& oe) {
  std::vector<std::string> names = {oe.block};
  if (const auto& b = d.block(oe.block); b && b->array) names.push_back(b->array->source);
  std::vector<Handle> out;
  std::set<Handle> seen;
  for (const Handle h : oe.edit.copies) {
    if (d.entity(h) && seen.insert(h).second) out.push_back(h);
  }
  const doc::EntityStore* store = d.space(space_or_model(d, oe.edit.array_insert));
  if (store == nullptr) return out;
  for (const auto& e : store->iter()) {
    if (e->handle.value < oe.edit.copies_seed || e->handle == oe.edit.array_insert) continue;
    if (seen.contains(e->handle)) continue;
    if (refers_to(d, *e, names)) continue;
    seen.insert(e->handle);
    out.push_back(e->handle);
  }
  return out;
}

// Saves the edited objects as the array's new source on the working copy.
std::expected<void, EngineError> save_source(Drawing& w, std::uint64_t maxarray, const OpenEdit& oe,
                                             std::span<const Handle> edited) {
  const Handle h = oe.edit.array_insert;
  auto a = array_of(w, h);
  if (!a) return std::unexpected(a.error());
  auto t = item_place(a->record, oe.edit.edited_item);
  if (!t) return std::unexpected(t.error());
  const auto inv = a->placement().then_before(*t).inverse();
  if (!inv) return std::unexpected(other(kScaleZero));
  std::vector<doc::Entity> copies;
  for (const Handle e : edited) {
    if (const doc::EntityRef ref = w.entity(e)) copies.push_back(*ref);
  }
  std::unordered_map<std::string, unsigned> memory;
  if (nesting(w, copies, memory, 0) > kMaxNesting) {
    return std::unexpected(other("The objects nest block references too deeply (more than " +
                                 std::to_string(kNestingShown) + " levels)."));
  }
  if (!modify::work::handles_left(w, copies.size())) return std::unexpected(other(modify::work::kNoHandleLeft));
  doc::Block block = doc::Block::named(w.anonymous_block_name("*U"));
  for (doc::Entity& c : copies) {
    c.handle = *w.take_handle();
    c.kind.transform(*inv);
    block.entities.push(std::move(c));
  }
  const std::string name = block.name;
  w.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(block)));
  for (const Handle e : edited) w.remove_entity(e);
  a->record.source = name;
  return rebuild(w, maxarray, h, std::move(a->record), std::nullopt);
}

}  // namespace
}  // namespace source_impl

// [SECTION] Finding and guarding

std::optional<OpenEdit> open_edit(const Drawing& d) {
  for (const auto& [key, block] : d.blocks.get()) {
    if (block->array && block->array->source_edit) return OpenEdit{key, *block->array->source_edit};
  }
  return std::nullopt;
}

std::expected<void, EngineError> refuse_while_editing(const Session& s) {
  const Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (open_edit(*d)) return std::unexpected(other(kEditing));
  return {};
}

std::expected<Mat3, EngineError> item_place(const doc::ArrayParams& record, Item item) {
  const auto items = record.items();
  if (items) {
    for (const doc::ArrayItem& it : *items) {
      if (it.i != item[0] || it.j != item[1] || it.level != item[2]) continue;
      const double c = std::cos(it.rotation);
      const double sn = std::sin(it.rotation);
      return Mat3{c, sn, -sn, c, it.offset.x, it.offset.y};
    }
  }
  return std::unexpected(other(kNoSuchItem));
}

bool refers_to(const Drawing& d, const doc::Entity& e, std::span<const std::string> names) {
  const auto* ins = e.kind.get_if<doc::Insert>();
  if (ins == nullptr) return false;
  std::vector<std::pair<std::string, unsigned>> stack = {{ins->block, 0}};
  std::unordered_set<std::string> visited;
  while (!stack.empty()) {
    auto [name, depth] = std::move(stack.back());
    stack.pop_back();
    for (const std::string& n : names) {
      if (ascii_iequals(n, name)) return true;
    }
    if (depth >= kDepthCap || !visited.insert(ascii_uppercase(name)).second) continue;
    const auto& b = d.block(name);
    if (!b) continue;
    for (const auto& m : b->entities.iter()) {
      if (const auto* inner = m->kind.get_if<doc::Insert>()) stack.emplace_back(inner->block, depth + 1);
    }
  }
  return false;
}

// [SECTION] Opening

std::expected<std::vector<Handle>, EngineError> open_source_in(Drawing& w, Handle h, Item item) {
  if (open_edit(w)) return std::unexpected(other(kEditing));
  auto a = array_of(w, h);
  if (!a) return std::unexpected(a.error());
  const auto& source = w.block(a->record.source);
  if (!source) return std::unexpected(other(kSourceMissing));
  auto t = item_place(a->record, item);
  if (!t) return std::unexpected(t.error());
  const Mat3 place =
      a->placement().then_before(*t).then_before(Mat3::translate(-source->base.x, -source->base.y));
  const doc::Space space = source_impl::space_or_model(w, h);
  const doc::EntityStore* store = w.space(space);
  if (store == nullptr) return std::unexpected(other("no such space"));
  // Closing takes objects at or above the seed as drawn during the edit;
  // objects already there with such handles (a drawing pasted or imported
  // with high handles) must not count, so the seed starts above them.
  std::uint64_t top = 0;
  for (const auto& e : store->iter()) top = std::max(top, e->handle.value);
  if (top >= w.handseed) {
    if (top == std::numeric_limits<std::uint64_t>::max()) return std::unexpected(other(modify::work::kNoHandleLeft));
    w.handseed = top + 1;
  }
  const Cow<doc::Block> src = source;
  if (!modify::work::handles_left(w, static_cast<std::uint64_t>(src->entities.size()))) {
    return std::unexpected(other(modify::work::kNoHandleLeft));
  }
  std::vector<Handle> placed;
  for (const auto& e : src->entities.iter()) {
    doc::Entity copy = *e;
    copy.kind.transform(place);
    auto ph = modify::work::push(w, space, std::move(copy));
    if (!ph) return std::unexpected(ph.error());
    placed.push_back(*ph);
  }
  doc::Block* holder = w.block_mut(a->block->name);
  if (holder == nullptr || !holder->array) return std::unexpected(other("The array's block is missing."));
  holder->array->source_edit = doc::SourceEdit{placed, h, w.handseed, item};
  return placed;
}

std::expected<std::vector<Handle>, EngineError> open_source(Session& s, Handle h, Item item) {
  if (auto ok = refuse_while_editing(s); !ok) return std::unexpected(ok.error());
  Drawing w = *s.drawing();
  auto placed = open_source_in(w, h, item);
  if (!placed) return std::unexpected(placed.error());
  if (auto ok = commit_copy(s, std::move(w)); !ok) return std::unexpected(ok.error());
  s.set_selection(*placed);
  s.echo("Edit the source objects, then enter ARRAYCLOSE to save or discard the changes.");
  return placed;
}

// [SECTION] Closing

Run close_source(Session& s, bool save) {
  using namespace source_impl;
  const Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const auto oe = open_edit(*d);
  if (!oe) return std::unexpected(other(kNoEdit));
  const std::vector<Handle> edited = edited_objects(*d, *oe);
  const bool exists = array_exists(*d, oe->edit.array_insert, oe->block);
  if (save && exists && edited.empty()) {
    return std::unexpected(
        other("The source would have no objects; enter ARRAYCLOSE No to discard the changes, or erase the array."));
  }
  Drawing w = *d;
  if (doc::Block* b = w.block_mut(oe->block); b != nullptr && b->array) b->array->source_edit.reset();
  if (save && exists) {
    // A refusal closes the edit and leaves the edited objects as ordinary
    // objects; neither a new block nor a changed array is kept.
    Drawing saved = w;
    if (auto ok = save_source(saved, s.settings.maxarray, *oe, edited); !ok) {
      if (auto done = commit_copy(s, std::move(w)); !done) return std::unexpected(done.error());
      return std::unexpected(ok.error());
    }
    if (auto ok = commit_copy(s, std::move(saved)); !ok) return std::unexpected(ok.error());
    s.set_selection({});
    return JsonValue(JsonObject{{"saved", JsonValue(true)}});
  }
  if (save) {
    if (auto ok = commit_copy(s, std::move(w)); !ok) return std::unexpected(ok.error());
    s.echo("The array no longer exists; the edited objects stay in the drawing.");
    return JsonValue(JsonObject{{"saved", JsonValue(false)}});
  }
  for (const Handle h : edited) w.remove_entity(h);
  if (auto ok = commit_copy(s, std::move(w)); !ok) return std::unexpected(ok.error());
  s.set_selection({});
  s.echo("The changes to the array were discarded.");
  return JsonValue(JsonObject{{"saved", JsonValue(false)}});
}

Run run_arrayclose(Session& s, const JsonValue& p) {
  const JsonValue* v = p.find("save");
  const bool save = v == nullptr || v->if_bool() == nullptr || *v->if_bool();
  return close_source(s, save);
}

// [SECTION] CloseM

namespace source_impl {
namespace {

class CloseM final : public Interactive {
 public:
  std::string name() const override { return "ARRAYCLOSE"; }

  std::expected<Step, EngineError> begin(Session& s) override {
    // A refusal ends the command before it starts.
    const Drawing* d = s.drawing();
    if (d == nullptr || !open_edit(*d)) {
      s.echo(d == nullptr ? EngineError::no_document().display() : std::string(kNoEdit));
      return Step::Done;
    }
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    Accept a;
    a.enter = true;
    return Prompt::ask("Save changes to array?", a).kw({"Yes", "No"}).with_default("Yes");
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto yn = yes_no(in, true);
    if (!yn) return std::unexpected(other(kYesNo));
    auto done = close_source(s, *yn);
    if (!done) return std::unexpected(done.error());
    return Step::Done;
  }
};

}  // namespace
}  // namespace source_impl

MachinePtr make_close(const Session&) { return std::make_unique<source_impl::CloseM>(); }

}  // namespace kavrel::commands::array::edit
