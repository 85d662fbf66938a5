// BLOCK and -BLOCK: the block-name rule, the self-reference walk, the one
// routine that builds a definition from objects, its scripted forms, the
// block listing and the typed machine.
//
// Call flow of BlockM: name ─► (exists: confirm ─► Yes) ─► base point
//                      ─► (PICKFIRST selection | select objects) ─► make_block ─► Done
#include <cmath>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/blocks.hpp"
#include "commands/select_feed.hpp"
#include "doc/anno.hpp"
#include "engine/clipboard/clipboard.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::blocks {

namespace {

constexpr std::string_view kForbidden = "<>/\\\":;?*|,=`";

}  // namespace

// [SECTION] Names and look-ups

bool valid_block_name(std::string_view name) {
  // The limit is in bytes, so a name with multi-byte UTF-8 characters holds fewer than 255 of
  // them. Blanks are trimmed for the next test alone; a name with blanks around it passes as it
  // stands.
  if (name.size() > 255) return false;
  if (trim_white_space(name).empty()) return false;
  if (name.starts_with('*')) return false;
  return name.find_first_of(kForbidden) == std::string_view::npos;
}

std::optional<std::string> stored_key(const doc::Drawing& d, std::string_view name) {
  const auto& map = d.blocks.get();
  if (map.contains(name)) return std::string(name);
  // The same look-up every reference uses: two keys that differ only in
  // case stay two blocks, and the one found is the one meant.
  if (!d.block(name)) return std::nullopt;
  // With the key "Door", asking for "DOOR" misses contains, is found by the drawing's look-up and
  // returns "Door" here. Callers that write to the table need this key, or they would add a second
  // entry beside the first.
  for (const auto& entry : map) {
    if (ascii_iequals(entry.first, name)) return entry.first;
  }
  return std::nullopt;
}

// A depth-first walk with the vector as its work list. If A holds a reference to B and B one to C,
// asking for C with the list [A] goes through [B] to [C] and returns true.
bool leads_to_block(const doc::Drawing& d, std::vector<std::string> stack, std::string_view name) {
  std::unordered_set<std::string> expanded;
  while (!stack.empty()) {
    const std::string next = std::move(stack.back());
    stack.pop_back();
    if (ascii_iequals(next, name)) return true;
    // Each name is expanded once, folded to upper case because the comparison ignores case. This
    // also ends the walk when definitions reference one another in a ring.
    if (!expanded.insert(ascii_uppercase(next)).second) continue;
    const Cow<doc::Block>& b = d.block(next);
    // The name was compared before this look-up, so a reference to a block that is not defined
    // still counts as a match; it just has nothing to expand.
    if (!b) continue;
    for (const auto& e : b->entities.iter()) {
      if (const auto* ins = e->kind.get_if<doc::Insert>()) stack.push_back(ins->block);
    }
  }
  return false;
}

bool references_block(const doc::Drawing& d, std::span<const doc::Entity> entities, std::string_view name) {
  std::vector<std::string> stack;
  for (const doc::Entity& e : entities) {
    if (const auto* ins = e.kind.get_if<doc::Insert>()) stack.push_back(ins->block);
  }
  return leads_to_block(d, std::move(stack), name);
}

bool references_block(const doc::Drawing& d, std::span<const doc::EntityRef> entities, std::string_view name) {
  std::vector<std::string> stack;
  for (const doc::EntityRef& e : entities) {
    if (const auto* ins = e->kind.get_if<doc::Insert>()) stack.push_back(ins->block);
  }
  return leads_to_block(d, std::move(stack), name);
}

std::vector<std::string> named_blocks(const doc::Drawing& d) {
  std::vector<std::string> out;
  for (const auto& [key, block] : *d.blocks) {
    if (!block->anonymous) out.push_back(key);
  }
  return out;
}

// The angle is in radians; a point is scaled first and then rotated. With insert (10, 5), base (1,
// 0), scales 2 and 1 and no rotation, a is 2, dd is 1 and the translation is (10 − 2, 5 − 0) = (8,
// 5). The base point then goes to (2 + 8, 5) = (10, 5), the insertion point.
geom::Mat3 block_transform(geom::Vec2 insert, geom::Vec2 base, double sx, double sy, double rotation) {
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  const double a = sx * c;
  const double b = sx * s;
  const double cc = -sy * s;
  const double dd = sy * c;
  // insert + M·(p − base)
  return geom::Mat3{a, b, cc, dd, insert.x - (a * base.x + cc * base.y), insert.y - (b * base.x + dd * base.y)};
}

// [SECTION] Block definition

std::expected<std::optional<doc::Handle>, EngineError> make_block(Session& s, std::string_view name,
                                                                  std::span<const doc::Handle> handles,
                                                                  std::string_view keep, double base_x, double base_y,
                                                                  std::string_view description) {
  // The name, the objects, the self-reference and the handle supply are all tested on the
  // unchanged drawing, before doc_mut is called.
  if (!valid_block_name(name)) return std::unexpected(bad(kBlockId, "invalid block name"));
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  // A handle named twice is one object, taken once.
  std::unordered_set<doc::Handle> seen;
  seen.reserve(handles.size());
  std::vector<doc::Handle> found;  // the objects that may go
  // The objects themselves are copied only into the new block, once it is
  // decided.
  std::vector<doc::EntityRef> copies;
  copies.reserve(handles.size());
  // Objects mostly come in runs on one layer: its lock is looked up once.
  const std::string* last_layer = nullptr;
  bool last_locked = false;
  for (const doc::Handle h : handles) {
    if (!seen.insert(h).second) continue;
    doc::EntityRef e = current->entity(h);
    if (!e) continue;
    // Objects on locked layers stay where they are, as ERASE leaves them.
    const std::string& layer_name = e->common.layer.str();
    // Compared by address, not by text: an equal name at another address only costs one more
    // look-up. A layer missing from the table counts as unlocked.
    if (&layer_name != last_layer) {
      const doc::Layer* layer = current->layer(layer_name);
      last_layer = &layer_name;
      last_locked = layer != nullptr && layer->locked;
    }
    // The two lists part ways here: an object on a locked layer goes into the block but is not
    // removed from the drawing.
    if (!last_locked) found.push_back(h);
    copies.push_back(std::move(e));
  }
  // Also reached when every handle given is unknown, so an existing block is not replaced by an
  // empty one.
  if (copies.empty()) return std::unexpected(bad(kBlockId, "no objects selected"));
  // The test walks the stored definitions: redefining C from objects that include a reference to A
  // is refused when A leads to C, since expanding C would then come back to C without end.
  if (references_block(*current, copies, name)) {
    return std::unexpected(bad(kBlockId, "Block \"" + std::string(name) + "\" references itself."));
  }
  const bool convert = keep == "convert";
  // The copies and the reference of "convert" need handles; refuse before
  // anything changes rather than hand one out twice.
  if (!clipboard::has_handles(*current, copies.size() + (convert ? 1 : 0))) {
    return std::unexpected(EngineError::message(std::string(kNoHandleLeft)));
  }
  // Redefining "door" when "Door" is stored must write under "Door"; the typed name would leave
  // two blocks. It is read before doc_mut, after which current is no longer used.
  const std::string key = stored_key(*current, name).value_or(std::string(name));

  auto target = s.doc_mut();
  if (!target) return std::unexpected(target.error());
  doc::Drawing& d = **target;
  doc::Block block = doc::Block::named(key);
  block.base = {base_x, base_y, 0};
  block.description = std::string(description);
  for (const doc::EntityRef& e : copies) {
    const auto h = d.take_handle();
    if (!h) break;  // not reached: counted above
    // The copy takes a new handle because the original can remain in the drawing, with "retain" or
    // on a locked layer, and two entities would then share one handle.
    doc::Entity copy = *e;
    copy.handle = *h;
    block.entities.push(std::move(copy));
  }
  // Replaces the whole definition: base, description and entities are not merged with the old
  // ones, and existing references, which hold the block's name, now lead to the new content.
  d.blocks.mut().insert_or_assign(key, make_cow<doc::Block>(std::move(block)));
  if (keep != "retain") {
    (void)d.remove_entities(found);
  }
  s.set_selection({});
  if (!convert) return std::optional<doc::Handle>{};
  // Inserting at the base point with scale 1 and no rotation cancels the translation: with base
  // (4, 2) it is (4 − 4, 2 − 2), so the objects appear where they were.
  auto ref = insert_with(s, key, std::nullopt, JsonValue(JsonObject{}), base_x, base_y, 1, 1, 0);
  if (!ref) return std::unexpected(ref.error());
  return std::optional<doc::Handle>{*ref};
}

namespace {

Run run_block_keep(Session& s, const JsonValue& params, std::string_view default_keep) {
  const auto name = str_param(params, "name");
  if (!name) return std::unexpected(bad(kBlockId, "`name` is required"));
  geom::Vec2 base{0, 0};
  if (const JsonValue* b = params.find("base")) base = point_value(*b).value_or(geom::Vec2{0, 0});
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  const std::string keep(str_param(params, "keep").value_or(default_keep));
  const std::string description(str_param(params, "description").value_or(""));
  const std::string passed(*name);
  auto made = make_block(s, passed, *handles, keep, base.x, base.y, description);
  if (!made) return std::unexpected(made.error());
  const JsonValue* annotative = params.find("annotative");
  if (annotative != nullptr && annotative->if_bool() != nullptr && *annotative->if_bool()) {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    const doc::AnnoScale scale = (*d)->current_anno_scale();
    // make_block may have stored the block under a key that differs in case, so the key is looked
    // up again.
    if (const auto key = stored_key(**d, passed)) {
      if (doc::Block* b = (*d)->block_mut(*key)) b->annotative = true;
    }
    // Only "convert" yields a handle, so only then is there a reference to mark.
    if (*made) {
      auto ok = (*d)->modify_entity(**made, [&](doc::Entity& e) { doc::anno::set_annotative(e, doc::anno::Annotative::On, scale); });
      if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
    }
  }
  JsonObject o;
  o.set("block", JsonValue(passed));
  o.set("insert", *made ? JsonValue((*made)->hex()) : JsonValue(nullptr));
  return JsonValue(std::move(o));
}

}  // namespace

Run run_block(Session& s, const JsonValue& params) { return run_block_keep(s, params, "convert"); }

Run run_dash_block(Session& s, const JsonValue& params) { return run_block_keep(s, params, "delete"); }

Run run_list(Session& s, const JsonValue& /*params*/) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  JsonArray out;
  for (const auto& [key, block] : *d->blocks) {
    if (block->anonymous) continue;
    // JSON has no NaN or infinity, so a coordinate that is not finite is given as null.
    const auto coord = [](double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); };
    JsonObject o;
    o.set("base", JsonValue(JsonArray{coord(block->base.x), coord(block->base.y)}));
    o.set("description", JsonValue(block->description));
    o.set("entities", JsonValue(static_cast<std::uint64_t>(block->entities.size())));
    o.set("name", JsonValue(key));
    out.emplace_back(std::move(o));
  }
  return JsonValue(JsonObject{{"blocks", JsonValue(std::move(out))}});
}

// [SECTION] The typed machine

namespace {

std::string block_listing(const doc::Drawing& d) {
  const auto names = named_blocks(d);
  if (names.empty()) return "(none)";
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// The open question follows from three members, tested in the same order in prompt and input:
// selecting_, then pending_, then accepted_. Changing the order in one alone would hand answers to
// the wrong question.
class BlockM final : public Interactive {
 public:
  explicit BlockM(bool dash) : dash_(dash) {}

  std::string name() const override { return "BLOCK"; }

  Prompt prompt(const Session& /*s*/) const override {
    Accept text;
    text.text = true;
    text.enter = true;
    if (selecting_) return phase_.prompt();
    if (pending_) {
      return Prompt::ask("Block \"" + *pending_ + "\" already exists. Redefine it?", text)
          .kw({"Yes", "No"})
          .with_default("N");
    }
    if (!accepted_) return Prompt::ask("Enter block name", text).kw({"?"});
    Accept point;
    point.point = true;
    point.enter = true;
    return Prompt::ask("Specify insertion base point", point).kw({"Annotative"});
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (selecting_) return select(s, in);
    if (pending_) return confirm(in);
    if (!accepted_) return name_answer(s, in);
    return base_answer(s, in);
  }

 private:
  std::expected<Step, EngineError> name_answer(Session& s, const Input& in) {
    std::string typed;
    // A keyword and typed text are read alike, so "?" works whichever way it arrives. Other input,
    // Enter among them, repeats the question.
    if (const auto* k = in.as<Input::Keyword>()) typed = k->word;
    else if (const auto* t = in.as<Input::Text>()) typed = t->text;
    else return Step::Continue;
    const std::string name(trim_white_space(typed));
    if (name == "?") {
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      s.echo("Defined blocks: " + block_listing(*d));
      return Step::Continue;
    }
    if (!valid_block_name(name)) {
      s.echo("Invalid block name.");
      return Step::Continue;
    }
    const doc::Drawing* d = s.drawing();
    if (d != nullptr && d->block(name)) {
      pending_ = name;
    } else {
      accepted_ = name;
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> confirm(const Input& in) {
    std::string answer;
    if (const auto* k = in.as<Input::Keyword>()) answer = k->word;
    else if (const auto* t = in.as<Input::Text>()) answer = t->text;
    // Enter leaves the answer empty, which counts as no and matches the default "N". After a no,
    // both names are empty and the name question comes up again.
    const bool yes = ascii_lowercase(trim_white_space(answer)).starts_with('y');
    if (yes) accepted_ = std::move(pending_);
    // A moved-from optional still holds a value, so without this reset pending_ would keep the
    // question open.
    pending_.reset();
    return Step::Continue;
  }

  std::expected<Step, EngineError> base_answer(Session& s, const Input& in) {
    const auto* p = in.as<Input::Point>();
    if (p == nullptr) return Step::Continue;
    base_ = p->p;
    selecting_ = true;
    // Copied, because make_block empties the session's selection and finish still counts the
    // handles afterwards.
    const std::vector<doc::Handle> chosen = s.selection();
    if (s.settings.pickfirst && !chosen.empty()) {
      s.remember_selection(chosen);
      return finish(s, chosen);
    }
    phase_ = SelectPhase{};
    return Step::Continue;
  }

  std::expected<Step, EngineError> select(Session& s, const Input& in) {
    Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Cancelled);
    if (picked.answer) return *picked.answer;
    return finish(s, picked.handles);
  }

  std::expected<Step, EngineError> finish(Session& s, const std::vector<doc::Handle>& handles) {
    if (!accepted_ || !base_) return Step::Cancelled;
    auto made = make_block(s, *accepted_, handles, dash_ ? "delete" : "convert", base_->x, base_->y, "");
    if (made) {
      s.echo("Block \"" + *accepted_ + "\" defined with " + std::to_string(handles.size()) + " object(s).");
    } else {
      s.echo(made.error().display());
    }
    return Step::Done;
  }

  // True for -BLOCK, whose objects are removed; false for BLOCK, whose objects are replaced by a
  // reference.
  bool dash_ = false;
  bool selecting_ = false;
  std::optional<geom::Vec2> base_;
  SelectPhase phase_;
  // Holds an existing name until the redefine question is answered; a yes moves it to accepted_.
  std::optional<std::string> pending_;
  std::optional<std::string> accepted_;
};

}  // namespace

MachinePtr make_block_machine(const Session& /*s*/) { return std::make_unique<BlockM>(false); }
MachinePtr make_dash_block_machine(const Session& /*s*/) { return std::make_unique<BlockM>(true); }

}  // namespace kavrel::commands::blocks
