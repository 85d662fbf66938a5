// The dimension style commands (DIMSTYLE and its list, rename, delete and
// current forms) and the per-dimension override store. A changed style, or
// changed overrides, drop the generated picture block of every dimension
// they reach so that it is drawn and saved anew.
#include <algorithm>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/props/props.hpp"
#include "commands/props/rename/rename.hpp"
#include "commands/props/style_rename.hpp"
#include "doc/dimension.hpp"
#include "doc/tolerance.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::props {

namespace {

constexpr std::string_view kDimId = "dimstyle";

// The style a dimension, leader or tolerance names; null for other kinds.
const std::string* dim_style_of(const doc::Entity& e) {
  if (const auto* d = e.kind.get_if<doc::Dimension>()) return &d->style;
  if (const auto* l = e.kind.get_if<doc::Leader>()) return &l->style;
  if (const auto* t = e.kind.get_if<doc::Tolerance>()) return &t->style;
  return nullptr;
}
// The cast only takes back the const added for the call: the entity passed in is mutable, so
// writing through the result is allowed. Null stays null.
std::string* dim_style_of(doc::Entity& e) {
  return const_cast<std::string*>(dim_style_of(static_cast<const doc::Entity&>(e)));
}

// The style itself or one of its child styles ("name$0" and the like).
bool style_or_child(std::string_view style, std::string_view name) {
  // For the name "ISO", the styles "iso" and "ISO$0" match. "ISO-25" does not, as the character
  // after the prefix is not '$'. The test is one-way: the style "ISO" is no child of "ISO$0".
  if (ascii_iequals(style, name)) return true;
  return style.size() > name.size() && style[name.size()] == '$' && ascii_iequals(style.substr(0, name.size()), name);
}

// A header without the variable counts as having Standard current.
std::string current_dim_style_name(const doc::Drawing& d) { return d.header->str("DIMSTYLE", "Standard"); }

// The text comes back as given, neither trimmed nor tested for being empty.
std::expected<std::string, EngineError> dim_text(std::string_view id, const JsonValue& p, std::string_view key) {
  const auto v = commands::str_param(p, key);
  if (!v) return std::unexpected(commands::bad(id, "`" + std::string(key) + "` is required"));
  return std::string(*v);
}

// Drops the generated block of every dimension drawn with the style or a
// child of it, so that the next display and save build it from the style.
void drop_dim_blocks(doc::Drawing& d, std::string_view name) {
  // Dimensions without a block are passed over, as there is nothing to drop. Leaders and
  // tolerances name a style too but do not match here.
  change_everywhere(
      d,
      [&](const doc::Entity& e) {
        const auto* dim = e.kind.get_if<doc::Dimension>();
        return dim != nullptr && dim->block && style_or_child(dim->style, name);
      },
      [](doc::Entity& e) {
        if (auto* dim = e.kind.get_if<doc::Dimension>()) dim->block.reset();
      });
}

}  // namespace

// The answer shared by the dimension style commands: the current name and the names of all styles
// in table order.
JsonValue dimstyles_json(const doc::Drawing& d) {
  JsonArray names;
  for (const doc::DimStyle& st : *d.dim_styles) names.emplace_back(st.name);
  return JsonValue(JsonObject{{"current", current_dim_style_name(d)}, {"styles", JsonValue(std::move(names))}});
}

// Finds dimensions, leaders and tolerances in the model and then in each layout. The name must
// match in full apart from ASCII case, so for "ISO" an entity using "ISO$0" is not reported,
// unlike in drop_dim_blocks.
std::vector<std::pair<doc::Space, doc::Handle>> dims_using(const doc::Drawing& d, std::string_view name) {
  std::vector<std::pair<doc::Space, doc::Handle>> out;
  const auto scan = [&](const doc::EntityStore& store, const doc::Space& space) {
    for (const doc::EntityRef& e : store.iter()) {
      if (const std::string* st = dim_style_of(*e); st != nullptr && ascii_iequals(*st, name)) {
        out.emplace_back(space, e->handle);
      }
    }
  };
  scan(*d.model, doc::Space::model());
  for (const doc::Layout& l : *d.layouts) scan(l.entities, doc::Space::paper(l.name));
  return out;
}

// Entities inside block definitions belong to neither the model nor a layout, so dims_using does
// not see them. Each hit carries the key of its block in place of a space.
std::vector<std::pair<std::string, doc::Handle>> block_dims_using(const doc::Drawing& d, std::string_view name) {
  std::vector<std::pair<std::string, doc::Handle>> out;
  for (const auto& [key, block] : d.blocks.get()) {
    if (!block) continue;
    for (const doc::EntityRef& e : block->entities.iter()) {
      if (const std::string* st = dim_style_of(*e); st != nullptr && ascii_iequals(*st, name)) {
        out.emplace_back(key, e->handle);
      }
    }
  }
  return out;
}

// Edits the named style, or creates it when there is none. The work is done on copies, and a
// commit follows only if the style table or the header differs in the end.
std::expected<JsonValue, EngineError> run_dimstyle(Session& s, const JsonValue& p) {
  const auto raw = commands::str_param(p, "name");
  if (!raw) return refuse(kDimId, "`name` is required");
  const std::string name(trim_white_space(*raw));
  if (name.empty() || name.size() >= 256) return refuse(kDimId, "bad style name");
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  const auto at = drawing.dim_styles.position(name);
  // Only a new name has to pass the name rules; a style already in the table can be edited
  // whatever it is called.
  if (!at && !rename::valid_name(name)) return refuse(kDimId, "bad style name");

  doc::DimStyle st;
  if (at) {
    st = (*drawing.dim_styles)[*at];
  } else {
    // A new style starts as a copy of the current one, so fields not given keep the current look.
    // If the current name has no record, the defaults of DimStyle apply.
    if (const doc::DimStyle* base = drawing.dim_style(current_dim_style_name(drawing))) st = *base;
    st.name = name;
  }
  JsonObject fields;
  for (const JsonMember& m : *p.if_object()) {
    // These two steer the command and are not style fields, so they must not reach apply_fields.
    if (m.key != "name" && m.key != "current") fields.set(m.key, m.value);
  }
  // Fields that are not accepted do not fail the command; their keys are answered under "ignored".
  const std::vector<std::string> ignored = st.apply_fields(fields);

  doc::Drawing next = drawing;
  // The test of `at` comes first because a new style has no old record to compare with.
  const bool style_changed = !at || !(st == (*drawing.dim_styles)[*at]);
  if (!at) {
    next.dim_styles.push_back(st);
  } else if (style_changed) {
    next.dim_styles.mut()[*at] = st;
    // Needed only for an edited style: the blocks drawn from its old values no longer fit it.
    drop_dim_blocks(next, st.name);
  }
  const JsonValue* cur = p.find("current");
  // The style becomes current unless `current` is exactly false; a missing or non-boolean value
  // counts as yes.
  if (!(cur != nullptr && cur->is_bool() && !*cur->if_bool()) && next.header->str("DIMSTYLE", "") != name) {
    next.header.mut().set_str("DIMSTYLE", name);
  }
  // This covers a style just made current as well as an edit to the one that already was. Editing
  // any other style leaves the header's dimension variables alone.
  if (ascii_iequals(current_dim_style_name(next), st.name)) next.sync_dim_vars();
  // The header is compared after the sync, so a change made by the sync alone is committed too.
  if (style_changed || !(*next.header == *drawing.header)) {
    // `next` is passed without a move because the answer below is still built from it.
    if (auto ok = commit(s, next); !ok) return std::unexpected(ok.error());
  }
  JsonValue out = dimstyles_json(next);
  if (!ignored.empty()) {
    JsonArray keys;
    for (const std::string& k : ignored) keys.emplace_back(k);
    out.if_object()->set("ignored", JsonValue(std::move(keys)));
  }
  return out;
}

std::expected<JsonValue, EngineError> run_dimstyle_list(Session& s, const JsonValue& p) {
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  JsonValue out = dimstyles_json(**d);
  const auto name = commands::str_param(p, "name");
  // Without a name the plain listing is the whole answer.
  if (!name) return out;
  const doc::DimStyle* st = (*d)->dim_style(*name);
  if (st == nullptr) return refuse("dimstyle.list", "no dimension style " + quoted(*name));
  JsonValue record = doc::to_json_value(*st);
  JsonObject vars;
  // Gives the same values a second time, keyed by dimension variable instead of field name. This
  // has to run before `record` is moved into the answer.
  for (const doc::DimVar& v : doc::dim_variables()) {
    if (const JsonValue* f = record.find(v.field)) vars.set(std::string(v.dim), *f);
  }
  out.if_object()->set("style", std::move(record));
  out.if_object()->set("variables", JsonValue(std::move(vars)));
  return out;
}

std::expected<JsonValue, EngineError> run_dimstyle_delete(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "dimstyle.delete";
  auto name = dim_text(id, p, "name");
  if (!name) return std::unexpected(name.error());
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  // Standard and the current style are refused before any search for users, whether or not a
  // record exists.
  if (ascii_iequals(*name, "Standard")) return refuse(id, "the Standard style cannot be deleted");
  if (ascii_iequals(*name, current_dim_style_name(drawing))) {
    return refuse(id, "the current dimension style cannot be deleted");
  }
  // Entities in spaces and in block definitions both hold a style; deleting it would leave them
  // naming a style with no record.
  if (!dims_using(drawing, *name).empty() || !block_dims_using(drawing, *name).empty()) {
    return refuse(id, "dimension style " + quoted(*name) + " is in use");
  }
  // Existence is tested last, so a name that entities use but the table lacks is reported as in
  // use.
  if (drawing.dim_style(*name) == nullptr) return refuse(id, "no dimension style " + quoted(*name));
  doc::Drawing next = drawing;
  std::erase_if(next.dim_styles.mut(), [&](const doc::DimStyle& st) { return ascii_iequals(st.name, *name); });
  if (auto ok = commit(s, next); !ok) return std::unexpected(ok.error());
  return dimstyles_json(next);
}

std::expected<JsonValue, EngineError> run_dimstyle_rename(Session& s, const JsonValue& p) {
  static constexpr StyleRenameWords kWords{"dimstyle.rename", "dimension style", "no such dimension style", "DIMSTYLE"};
  // Handed to rename_style to carry the new name to the dimensions, leaders and tolerances that
  // use the old one. Only the name is written, so generated blocks stay. Entities on a child style
  // such as "ISO$0" keep their name when "ISO" is renamed.
  const auto repoint = [](doc::Drawing& next, const std::string& from, const std::string& to) {
    change_everywhere(
        next,
        [&](const doc::Entity& e) {
          const std::string* st = dim_style_of(e);
          return st != nullptr && ascii_iequals(*st, from);
        },
        [&](doc::Entity& e) {
          if (std::string* st = dim_style_of(e)) *st = to;
        });
  };
  return rename_style(s, p, kWords, &doc::Drawing::dim_styles, repoint, dimstyles_json);
}

std::expected<JsonValue, EngineError> run_dimstyle_current(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "dimstyle.current";
  auto name = dim_text(id, p, "name");
  if (!name) return std::unexpected(name.error());
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::DimStyle* st = (*d)->dim_style(*name);
  if (st == nullptr) return refuse(id, "no dimension style " + quoted(*name));
  doc::Drawing next = **d;
  // The record's own spelling is stored: asking for "iso" when the style is "ISO" writes "ISO".
  next.header.mut().set_str("DIMSTYLE", st->name);
  next.sync_dim_vars();
  // Compared after the sync, so choosing the current style again is no change unless the sync
  // altered a variable.
  if (*next.header == *(*d)->header) return dimstyles_json(**d);
  if (auto ok = commit(s, next); !ok) return std::unexpected(ok.error());
  return dimstyles_json(next);
}

// [SECTION] Per-dimension overrides

std::expected<JsonValue, EngineError> dim_override(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  // A dimension named twice is one dimension changed.
  std::unordered_set<doc::Handle> seen;
  // insert reports false for a handle already seen, so handles 5, 7, 5 become 5, 7 and `changed`
  // counts two at most.
  std::erase_if(*targets, [&](doc::Handle h) { return !seen.insert(h).second; });
  bool clear = false;
  JsonObject vars;
  if (const JsonObject* obj = p.if_object()) {
    for (const JsonMember& m : *obj) {
      if (m.key == "clear") {
        // Only a literal true clears; any other value leaves the existing overrides in place.
        clear = m.value.is_bool() && *m.value.if_bool();
      } else if (m.key != "handles" && m.key != "handle") {
        vars.set(m.key, m.value);
      }
    }
  }
  // A throwaway style used only to test the values: apply_fields returns the keys it does not
  // accept, and `trial` is not used after that.
  doc::DimStyle trial;
  const std::vector<std::string> ignored = trial.apply_fields(vars);
  doc::DimOverrides kept;
  for (const JsonMember& m : vars) {
    if (std::ranges::find(ignored, m.key) != ignored.end()) continue;
    // Overrides are stored under the style's field name, so two keys that map to one field share
    // an entry and the later one wins.
    if (const auto field = doc::DimStyle::field_name(m.key)) kept[std::string(*field)] = m.value;
  }
  JsonArray ignored_json;
  std::string joined;
  for (const std::string& k : ignored) {
    if (!joined.empty()) joined += ", ";
    joined += k;
    ignored_json.emplace_back(k);
  }
  // `clear` on its own is a complete request; without it at least one usable variable is needed.
  if (!clear && kept.empty()) {
    return refuse("dimoverride", "no valid dimension variables given (ignored: " + joined + ")");
  }
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  // All handles are checked before anything is edited, so one unknown handle refuses the whole
  // request.
  for (const doc::Handle h : *targets) {
    const auto space = drawing.space_of(h);
    if (!space || drawing.space(*space) == nullptr || !drawing.space(*space)->get(h)) {
      return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
    }
  }
  doc::Drawing next = drawing;
  std::uint64_t changed = 0;
  bool any_diff = false;
  for (const doc::Handle h : *targets) {
    auto ok = next.modify_entity(h, [&](doc::Entity& e) {
      auto* dim = e.kind.get_if<doc::Dimension>();
      // Other kinds of entity are neither changed nor counted: a line and two dimensions give a
      // `changed` of 2.
      if (dim == nullptr) return;
      const doc::Dimension before = *dim;
      // Clearing comes before the new values are written, so both together replace the whole set;
      // without `clear` the new values merge into the old ones.
      if (clear) dim->overrides.clear();
      for (const auto& [field, value] : kept) dim->overrides[field] = value;
      // The picture is dropped only when the overrides really differ, so repeating the same values
      // keeps it.
      if (!(dim->overrides == before.overrides)) dim->block.reset();
      if (!(*dim == before)) any_diff = true;
      // Counts the dimensions reached, not those that differ, so `changed` can be above zero
      // although nothing is committed.
      ++changed;
    });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  if (any_diff) {
    if (auto ok = commit(s, std::move(next)); !ok) return std::unexpected(ok.error());
  }
  return JsonValue(JsonObject{{"changed", changed}, {"ignored", JsonValue(std::move(ignored_json))}});
}

}  // namespace kavrel::commands::props
