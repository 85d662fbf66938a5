// RENAME: gives a named object a new name and moves every reference the
// program keeps by that name. Layers and text and dimension styles go
// through the commands that own them; linetypes, blocks, views, UCSs and
// table and multileader styles are renamed here. Everything is checked on a
// copy first, so a refusal leaves the drawing as it was.
//
// -RENAME (RenameM): choose type ─► old name (checked) ─► new name ─► run_rename
#include "commands/props/rename/rename.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "base/ascii.hpp"
#include "base/cow.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/props/props.hpp"
#include "doc/dimension.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::props::rename {

namespace {

constexpr std::string_view kRenameId = "rename";
// valid_name refuses a name holding any one of these characters, wherever it stands.
constexpr std::string_view kNameBadChars = "<>/\\\":;?*|,=`";

// Carries the id "rename" on every refusal made here, while errors from drawing_of, commit and the
// commands called are passed on as they come.
std::unexpected<EngineError> rename_bad(std::string message) { return refuse(kRenameId, std::move(message)); }

// Works for any record type with a `name` member. Only ASCII letters are folded, so "Plan" and
// "PLAN" count as one name, but accented letters must match exactly.
template <class R>
bool any_named(const std::vector<R>& list, std::string_view name) {
  return std::ranges::any_of(list, [&](const R& r) { return ascii_iequals(r.name, name); });
}

// Linetype: every layer, CELTYPE and every object's linetype follow.
std::expected<void, EngineError> rename_linetype(Session& s, std::string_view from, std::string_view to) {
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  // These three are refused before any look-up, in any ASCII case. The CELTYPE step below relies
  // on it: with ByLayer ruled out, the fallback for a missing variable can never match `from`.
  if (ascii_iequals(from, "ByBlock") || ascii_iequals(from, "ByLayer") || ascii_iequals(from, "Continuous")) {
    return rename_bad("the " + std::string(from) + " linetype cannot be renamed");
  }
  if (!valid_name(to)) return rename_bad("invalid name");
  // A change of case alone skips this test: for "dashed" to "DASHED" the look-up could find the
  // very linetype being renamed and refuse it as taken.
  if (!ascii_iequals(to, from) && drawing.linetype(to) != nullptr) {
    return rename_bad("a linetype " + quoted(to) + " already exists");
  }
  const auto at = drawing.linetypes.position(from);
  if (!at) return rename_bad("no such linetype");
  // The comparison is exact, so an identical name ends here with success and no commit, while a
  // new spelling of the same name goes on.
  if ((*drawing.linetypes)[*at].name == to) return {};
  const std::string new_name(to);
  // All edits go to `next`. The session's drawing is untouched until the commit, so any return
  // before that needs no undoing.
  doc::Drawing next = drawing;
  next.linetypes.mut()[*at].name = new_name;
  // The layers are searched read-only first, so mut() is called on the layer table only when at
  // least one layer names the linetype.
  if (std::ranges::any_of(*next.layers, [&](const doc::Layer& l) { return ascii_iequals(l.linetype, from); })) {
    for (doc::Layer& l : next.layers.mut()) {
      if (ascii_iequals(l.linetype, from)) l.linetype = new_name;
    }
  }
  if (ascii_iequals(next.header->str("CELTYPE", "ByLayer"), from)) next.header.mut().set_str("CELTYPE", new_name);
  // `from` comes from the caller's parameters, not from the drawing, so it still holds the old
  // name after the table entry was renamed above. Entities in model space, the layouts and the
  // block definitions are covered.
  change_everywhere(
      next, [&](const doc::Entity& e) { return ascii_iequals(e.common.linetype, from); },
      [&](doc::Entity& e) { e.common.linetype = new_name; });
  return commit(s, std::move(next));
}

// Views, UCSs, table and multileader styles.
std::expected<void, EngineError> rename_simple(Session& s, std::string_view key, std::string_view from,
                                               std::string_view to_raw) {
  // The new name is trimmed before it is checked and stored, so "  Plan " is kept as "Plan".
  // `from` is compared as given.
  const std::string to(trim_white_space(to_raw));
  if (!valid_name(to)) return rename_bad("invalid name");
  // Only the two style tables have a protected Standard entry; a view or UCS of that name can be
  // renamed.
  const bool style = key == "tablestyle" || key == "mleaderstyle";
  if (style && ascii_iequals(from, "Standard")) return rename_bad("the Standard style cannot be renamed");
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  doc::Drawing next = drawing;
  // `names_of` picks the list to search and `table` writes the new name at an index. The search
  // runs over the unchanged `drawing` and the write goes to `next`, so the list being walked is
  // never altered. The result is the old name as stored: asked for "plan" with "Plan" in the list,
  // it gives "Plan".
  const auto taken_then_rename = [&](auto&& table, auto&& names_of) -> std::expected<std::optional<std::string>, EngineError> {
    const auto& list = names_of(drawing);
    // Another entry with the new name is a refusal; a change of case alone is let through, since
    // the entry would otherwise clash with itself.
    if (!ascii_iequals(to, from) && any_named(list, to)) return rename_bad(quoted(to) + " already exists");
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The first match is the one renamed; later entries with the same name are not looked at.
      if (!ascii_iequals(list[i].name, from)) continue;
      std::string old = list[i].name;
      // An identical name skips the write but still reports the old name, which lets the caller
      // tell "nothing to do" from "not found".
      if (old != to) table(i, to);
      return std::optional(std::move(old));
    }
    return rename_bad("no " + std::string(key) + " " + quoted(from));
  };
  std::expected<std::optional<std::string>, EngineError> old;
  if (key == "ucs") {
    // The index was found in `drawing`, yet it is valid for `next` because `next` is a copy whose
    // lists have not been changed.
    old = taken_then_rename([&](std::size_t i, const std::string& n) { next.ucs_list.mut()[i].name = n; },
                            [](const doc::Drawing& x) -> const auto& { return *x.ucs_list; });
  } else if (key == "view") {
    old = taken_then_rename([&](std::size_t i, const std::string& n) { next.named_views.mut()[i].name = n; },
                            [](const doc::Drawing& x) -> const auto& { return *x.named_views; });
  } else if (key == "tablestyle") {
    old = taken_then_rename([&](std::size_t i, const std::string& n) { next.table_styles.mut()[i].name = n; },
                            [](const doc::Drawing& x) -> const auto& { return *x.table_styles; });
  } else if (key == "mleaderstyle") {
    old = taken_then_rename([&](std::size_t i, const std::string& n) { next.mleader_styles.mut()[i].name = n; },
                            [](const doc::Drawing& x) -> const auto& { return *x.mleader_styles; });
  } else {
    return rename_bad("unsupported table");
  }
  if (!old) return std::unexpected(old.error());
  // The outer star opens the expected and the inner one the optional, which the helper fills on
  // every success. Equal names return before any commit.
  if (**old == to) return {};
  const std::string& was = **old;
  // Only the two style kinds have references to move here; views and UCSs go straight to the
  // commit.
  if (key == "tablestyle") {
    // A missing CTABLESTYLE reads as "Standard". That name was refused above, so the fallback
    // cannot match and the variable is not created by accident.
    if (ascii_iequals(next.header->str("CTABLESTYLE", "Standard"), was)) next.header.mut().set_str("CTABLESTYLE", to);
    // The change uses the get_if result without a test because change_everywhere calls it only for
    // entities the first function accepted, which are tables here.
    change_everywhere(
        next,
        [&](const doc::Entity& e) {
          const auto* t = e.kind.get_if<doc::Table>();
          return t != nullptr && ascii_iequals(t->style, was);
        },
        [&](doc::Entity& e) { e.kind.get_if<doc::Table>()->style = to; });
  } else if (key == "mleaderstyle") {
    // The same reasoning as for CTABLESTYLE: the fallback never equals `was`, so an absent
    // variable stays absent.
    if (ascii_iequals(next.header->str("CMLEADERSTYLE", "Standard"), was)) {
      next.header.mut().set_str("CMLEADERSTYLE", to);
    }
    change_everywhere(
        next,
        [&](const doc::Entity& e) {
          const auto* m = e.kind.get_if<doc::MLeader>();
          return m != nullptr && ascii_iequals(m->style, was);
        },
        [&](doc::Entity& e) { e.kind.get_if<doc::MLeader>()->style = to; });
  }
  return commit(s, std::move(next));
}

// Blocks: the block the drawing's own look-up finds for the old name, and
// every reference that finds that same block.
std::expected<void, EngineError> rename_block(Session& s, std::string_view from, std::string_view to_raw) {
  const std::string to(trim_white_space(to_raw));
  if (!valid_name(to)) return rename_bad("invalid block name");
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  const Cow<doc::Block>& found = drawing.block(from);
  if (!found) return rename_bad("no such block");
  // A copy of the stored spelling, which may differ in case from `from`. The later comparisons go
  // by this name, not by what was typed.
  const std::string old = found->name;
  // Both signs of an anonymous block are tested, the leading star and the flag, and either one is
  // enough to refuse.
  if (old.starts_with('*') || found->anonymous) return rename_bad("an anonymous block cannot be renamed");
  if (!ascii_iequals(to, old) && drawing.block(to)) return rename_bad("a block " + quoted(to) + " already exists");
  if (old == to) return {};
  // The map key of the block found (its stored name may differ from the key
  // only in files that were never normalised; look the key up by identity).
  std::string key;
  for (const auto& [k, b] : drawing.blocks.get()) {
    if (b.get() == found.get()) {
      key = k;
      break;
    }
  }
  // This pointer belongs to the session's drawing, which stays unchanged until the commit. It must
  // not be used after that, nor compared with blocks in `next`.
  const doc::Block* target = found.get();
  // A reference moves when the drawing resolves its name to this block.
  const auto refers = [&](std::string_view name) {
    // The name is resolved in `drawing`, not in `next`, where the block already stands under its
    // new name. The text comparison comes first and spares the look-up for names that cannot
    // match.
    return ascii_iequals(name, old) && drawing.block(name).get() == target;
  };
  doc::Drawing next = drawing;
  {
    auto& map = next.blocks.mut();
    // The entry is taken out and put back because its key has to change together with the name
    // stored in the block; changing one alone would leave the two at odds.
    auto node = map.extract(key);
    if (node.empty()) return rename_bad("no such block");
    Cow<doc::Block> b = std::move(node.mapped());
    // make_mut acts on the handle in `next`, so the block in the session's drawing keeps its old
    // name and `refers` goes on working.
    make_mut(b).name = to;
    map.emplace(to, std::move(b));
  }
  // This runs after the map entry has moved, so the walk meets the renamed block under its new key
  // and its own contents are covered as well. Inserts and the block content of multileaders are
  // the two kinds of entity reference followed.
  change_everywhere(
      next,
      [&](const doc::Entity& e) {
        if (const auto* ins = e.kind.get_if<doc::Insert>()) return refers(ins->block);
        const auto* ml = e.kind.get_if<doc::MLeader>();
        return ml != nullptr && ml->block && refers(ml->block->block);
      },
      [&](doc::Entity& e) {
        if (auto* ins = e.kind.get_if<doc::Insert>()) ins->block = to;
        // The test for a block is needed here as well, since the same function also runs for
        // inserts, for which get_if gives null.
        if (auto* ml = e.kind.get_if<doc::MLeader>(); ml != nullptr && ml->block) ml->block->block = to;
      });
  // A missing INSNAME reads as empty and is left alone.
  if (const std::string ins = next.header->str("INSNAME", ""); !ins.empty() && refers(ins)) {
    next.header.mut().set_str("INSNAME", to);
  }
  const auto arrow_uses = [&](const doc::DimStyle& st) {
    return refers(st.arrow_block) || refers(st.arrow_block1) || refers(st.arrow_block2);
  };
  if (std::ranges::any_of(*next.dim_styles, arrow_uses)) {
    for (doc::DimStyle& st : next.dim_styles.mut()) {
      // The three arrow names are independent: a style that uses the block only as arrow_block1
      // has that one field rewritten and the other two kept.
      for (std::string* b : {&st.arrow_block, &st.arrow_block1, &st.arrow_block2}) {
        if (refers(*b)) *b = to;
      }
    }
  }
  return commit(s, std::move(next));
}

}  // namespace

// The limit is 255 bytes, not characters, so names with multi-byte letters reach it sooner.
// Trimming serves only to refuse names of white space; the name itself is judged with its outer
// spaces, and callers that want them gone trim first.
bool valid_name(std::string_view name) {
  if (name.empty() || name.size() >= 256 || trim_white_space(name).empty()) return false;
  if (name.front() == '*') return false;
  return name.find_first_of(kNameBadChars) == std::string_view::npos;
}

// Takes the table words of kRenameTypes, not the aliases run_rename also accepts. An unknown word
// gives true, which leaves the refusal to the rename itself.
bool exists(const doc::Drawing& d, std::string_view table, std::string_view name) {
  if (table == "ucs") return any_named(*d.ucs_list, name);
  if (table == "view") return any_named(*d.named_views, name);
  if (table == "block") return static_cast<bool>(d.block(name));
  if (table == "layer") return d.layer(name) != nullptr;
  if (table == "style") return d.text_style(name) != nullptr;
  if (table == "linetype") return d.linetype(name) != nullptr;
  if (table == "dimstyle") return d.dim_style(name) != nullptr;
  if (table == "tablestyle") return d.table_style(name) != nullptr;
  if (table == "mleaderstyle") return d.mleader_style(name) != nullptr;
  return true;
}

std::expected<JsonValue, EngineError> run_rename(Session& s, const JsonValue& p) {
  const auto table_in = commands::str_param(p, "table");
  // Without a table the rename is for a layer. The word is lowercased, so "LType" and "ltype"
  // choose the same branch.
  const std::string table = ascii_lowercase(table_in ? *table_in : "layer");
  const auto from = commands::str_param(p, "from");
  if (!from) return rename_bad("`from` is required");
  const auto to = commands::str_param(p, "to");
  if (!to) return rename_bad("`to` is required");
  // Starts out as success. The branches that call other commands return their own errors at once
  // and leave it alone; the others assign it, and it is checked once at the end.
  std::expected<void, EngineError> ok;
  if (table == "layer") {
    // The layer command is reached through the registry, so a missing row or one without a run
    // function has to be handled before the call.
    const CommandSpec* row = s.registry.find("layer.set");
    if (row == nullptr || row->run == nullptr) return rename_bad("no layer.set command");
    auto r = row->run(s, JsonValue(JsonObject{{"name", std::string(*from)}, {"newName", std::string(*to)}}));
    if (!r) return std::unexpected(r.error());
  } else if (table == "ltype" || table == "linetype") {
    ok = rename_linetype(s, *from, *to);
  } else if (table == "style" || table == "textstyle") {
    auto r = run_style_rename(s, JsonValue(JsonObject{{"from", std::string(*from)}, {"to", std::string(*to)}}));
    if (!r) return std::unexpected(r.error());
  } else if (table == "dimstyle") {
    auto r = run_dimstyle_rename(s, JsonValue(JsonObject{{"from", std::string(*from)}, {"to", std::string(*to)}}));
    if (!r) return std::unexpected(r.error());
  } else if (table == "block") {
    ok = rename_block(s, *from, *to);
  } else if (table == "ucs" || table == "view" || table == "tablestyle") {
    ok = rename_simple(s, table, *from, *to);
  } else if (table == "mleaderstyle" || table == "multileaderstyle") {
    // Both spellings are passed on as "mleaderstyle", the only one rename_simple compares with.
    ok = rename_simple(s, "mleaderstyle", *from, *to);
  } else {
    return rename_bad("unsupported table");
  }
  if (!ok) return std::unexpected(ok.error());
  // Success has no data to report; renaming something to the name it already has through the
  // functions above also ends here.
  return JsonValue(nullptr);
}

// [SECTION] -RENAME

namespace {

struct RenameType {
  std::string_view keyword;
  std::string_view table;  // empty: not renameable here
  std::string_view display;
};

// RenameM keeps an index into this list, and the keywords are offered in this order. Each
// non-empty table word must be known to both exists() and run_rename(): one that exists() does not
// know would let any old name through.
constexpr std::array<RenameType, 12> kRenameTypes = {{
    {"Block", "block", "block"},
    {"Dimstyle", "dimstyle", "dimension style"},
    {"LAyer", "layer", "layer"},
    {"LType", "linetype", "linetype"},
    {"Material", "", "material"},
    {"multileadeRstyle", "mleaderstyle", "multileader style"},
    {"Plotstyle", "", "plot style"},
    {"textStyle", "style", "text style"},
    {"Tablestyle", "tablestyle", "table style"},
    {"Ucs", "ucs", "UCS"},
    {"VIew", "view", "view"},
    {"VPort", "", "viewport configuration"},
}};

// The stage follows from which members are set: no type_ asks for the type, a type_ without old_
// asks for the old name, and both set ask for the new name. prompt() and input() read the same two
// members, so question and answer stay in step.
class RenameM final : public Interactive {
 public:
  std::string name() const override { return "-RENAME"; }

  Prompt prompt(const Session& /*session*/) const override {
    if (!type_) {
      Prompt p = Prompt::ask("Enter object type to rename", Accept{.text = true, .enter = true});
      std::vector<std::string> words;
      for (const RenameType& t : kRenameTypes) words.emplace_back(t.keyword);
      return std::move(p).kw(words);
    }
    const RenameType& t = kRenameTypes[*type_];
    // For the block type this gives "Enter old block name", then "Enter new block name" once old_
    // is set.
    const std::string what = old_ ? "\nEnter new " : "\nEnter old ";
    return Prompt::ask(what + std::string(t.display) + " name", Accept{.text = true, .enter = true});
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Enter ends the command at any stage, and nothing has been renamed by then.
    if (in.is<Input::Enter>()) return Step::Done;
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    std::optional<std::string> typed;
    // Keywords and plain text are treated alike. Any other kind of input leaves the stage as it
    // is.
    if (const auto* k = in.as<Input::Keyword>()) typed = k->word;
    if (const auto* t = in.as<Input::Text>()) typed = t->text;
    if (!typed) return Step::Continue;
    if (!type_) return choose(*typed);
    const std::string text(trim_white_space(*typed));
    if (text.empty()) return Step::Continue;
    const RenameType& t = kRenameTypes[*type_];
    if (!old_) {
      // The old name is checked at once, so a mistake shows before the new name is asked for. An
      // error leaves old_ unset, and the stage stays at the old name. Types without a table have
      // nothing to check against and accept any name.
      if (!t.table.empty() && !exists(*s.drawing(), t.table, text)) {
        return std::unexpected(EngineError::message("No " + std::string(t.display) + " named \"" + text + "\"."));
      }
      old_ = text;
      return Step::Continue;
    }
    // Material, plot style and viewport configuration get through both questions and end here with
    // a message, without calling run_rename.
    if (t.table.empty()) {
      s.echo("Renaming a " + std::string(t.display) + " is not available yet.");
      return Step::Done;
    }
    auto r = run_rename(s, JsonValue(JsonObject{{"table", std::string(t.table)}, {"from", *old_}, {"to", text}}));
    if (r) return Step::Done;
    // Only the message of a parameter error is passed on, as plain text for the command line;
    // other errors go out unchanged. old_ is kept either way, so another new name can follow.
    if (const auto* bad = r.error().as<EngineError::InvalidParams>()) {
      return std::unexpected(EngineError::message(bad->message));
    }
    return std::unexpected(r.error());
  }

 private:
  // An exact keyword is found by the loop. Anything else goes through the prompt's own matching,
  // and the word that gives is looked up again by the same loop to get its index.
  std::expected<Step, EngineError> choose(std::string_view typed) {
    for (std::size_t i = 0; i < kRenameTypes.size(); ++i) {
      if (kRenameTypes[i].keyword == typed) {
        type_ = i;
        return Step::Continue;
      }
    }
    // Typed text the session did not turn into a keyword.
    Prompt p;
    std::vector<std::string> words;
    for (const RenameType& t : kRenameTypes) words.emplace_back(t.keyword);
    p = std::move(p).kw(words);
    if (const auto kw = p.match_keyword(trim_white_space(typed))) return choose(*kw);
    return std::unexpected(EngineError::message("Invalid option keyword."));
  }

  // An index into kRenameTypes, set by choose() and never cleared.
  std::optional<std::size_t> type_;
  // The old name, trimmed; set only after type_.
  std::optional<std::string> old_;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_rename(const Session& /*s*/) {
  return std::make_unique<RenameM>();
}

}  // namespace kavrel::commands::props::rename
