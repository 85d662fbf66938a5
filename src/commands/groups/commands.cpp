// GROUP, UNGROUP and GROUPEDIT: their scripted forms and their machines.
// Both forms end in the shared operations of core.cpp, so a machine and a
// script that ask the same thing change the group list the same way.
//
// Call flow of GroupM:   begin ─► (PICKFIRST selection) ─► finish ─► Done
//                              └► select { Name ─► name | Description ─► description } ─► finish
// Call flow of UngroupM: begin ─► (PICKFIRST selection) ─► done | pick | Name ─► typed name ─► done
// Call flow of GroupEditM: pick | Name ─► option ─► add | remove | rename ─► Done
#include <algorithm>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/comma_pieces.hpp"
#include "commands/groups/groups.hpp"
#include "commands/select_feed.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::groups {

namespace {

using Run = std::expected<JsonValue, EngineError>;
using StepResult = std::expected<Step, EngineError>;


Accept select_accept() {
  Accept a;
  a.point = true;
  a.select = true;
  a.enter = true;
  return a;
}

Accept text_accept() {
  Accept a;
  a.text = true;
  a.enter = true;
  return a;
}

// Sorted, without repeats.
std::vector<std::size_t> sorted_unique(std::vector<std::size_t> v) {
  std::ranges::sort(v);
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Every group holding one of the handles.
std::vector<std::size_t> holding(const doc::Drawing& d, std::span<const doc::Handle> handles) {
  std::vector<std::size_t> out;
  for (const doc::Handle h : handles) {
    const auto of = groups_of(*d.groups, h);
    out.insert(out.end(), of.begin(), of.end());
  }
  return sorted_unique(std::move(out));
}

}  // namespace

// [SECTION] Scripted forms

Run run_group(Session& s, const JsonValue& params) {
  auto handles = commands::targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  const auto name = str_param(params, "name");
  const std::string_view description = str_param(params, "description").value_or("");
  auto made = create(s, name, description, *handles, bool_or(params, "selectable", true));
  if (!made) return std::unexpected(made.error());
  std::size_t members = 0;
  for (const doc::Group& g : *s.drawing()->groups) {
    if (g.name == *made) {
      members = g.members.size();
      break;
    }
  }
  return JsonValue(JsonObject{{"name", *made}, {"members", members}});
}

Run run_ungroup(Session& s, const JsonValue& params) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<std::size_t> chosen;
  const JsonValue* names = params.is_object() ? params.find("name") : nullptr;
  if (names != nullptr && !names->is_null()) {
    std::vector<std::string> list;
    if (const JsonArray* arr = names->if_array()) {
      const std::size_t n = std::min(arr->size(), kMaxGroups);
      for (std::size_t i = 0; i < n; ++i) {
        const std::string* t = (*arr)[i].if_string();
        if (t == nullptr) return fail(kUngroupId, "`name` must hold group names");
        list.push_back(*t);
      }
    } else if (const std::string* t = names->if_string()) {
      list = comma_pieces(*t);
    } else {
      return fail(kUngroupId, "`name` must be a group name or an array of names, got " + to_json(*names));
    }
    for (const std::string& n : list) {
      const auto i = find(*d, n);
      if (!i) return fail(kUngroupId, "no group named " + in_quotes(n));
      chosen.push_back(*i);
    }
  } else {
    auto handles = commands::targets(s, params);
    if (!handles) return std::unexpected(handles.error());
    chosen = holding(*d, *handles);
  }
  chosen = sorted_unique(std::move(chosen));
  if (chosen.empty()) return fail(kUngroupId, "the objects are not in a group");
  auto gone = ungroup(s, chosen);
  if (!gone) return std::unexpected(gone.error());
  JsonArray out;
  for (std::string& n : *gone) out.emplace_back(std::move(n));
  return JsonValue(JsonObject{{"ungrouped", std::move(out)}});
}

Run run_groupedit(Session& s, const JsonValue& params) {
  const auto name = str_param(params, "name");
  if (!name) return fail(kGroupEditId, "`name` is required");
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  auto index = index_named(s, kGroupEditId, *name);
  if (!index) return std::unexpected(index.error());
  auto add = handles_at(params, "add");
  if (!add) return std::unexpected(add.error());
  auto remove = handles_at(params, "remove");
  if (!remove) return std::unexpected(remove.error());
  for (const doc::Handle h : *add) {
    if (!d->entity(h)) return fail(kGroupEditId, "`add`: no object with handle " + h.hex());
  }
  std::optional<std::string_view> new_name;
  if (const auto r = str_param(params, "rename")) {
    const std::string_view t = trim_white_space(*r);
    const auto other = find(*d, t);
    if (!valid_name(t) || (other && *other != *index)) {
      return fail(kGroupEditId, in_quotes(t) + " is not a valid new group name, or a group of that name exists");
    }
    new_name = t;
  }
  if (auto added = add_members(s, *index, *add); !added) return std::unexpected(added.error());
  auto removed = remove_members(s, *index, *remove);
  if (!removed) return std::unexpected(removed.error());
  if (removed->second) {
    return JsonValue(JsonObject{{"name", std::string(*name)}, {"members", 0}, {"deleted", true}});
  }
  if (new_name) {
    if (auto ok = rename(s, *index, *new_name); !ok) return std::unexpected(ok.error());
  }
  const doc::Group& g = (*s.drawing()->groups)[*index];
  return JsonValue(JsonObject{{"name", g.name}, {"members", g.members.size()}});
}

namespace {

// [SECTION] GROUP

class GroupM final : public Interactive {
 public:
  std::string name() const override { return "GROUP"; }

  Prompt prompt(const Session& /*s*/) const override {
    switch (stage_) {
      case Stage::Select: {
        Prompt p = select_.prompt();
        if (!select_.remove) p = std::move(p).kw({"Name", "Description"});
        return p;
      }
      case Stage::Name:
        return Prompt::ask("Enter a group name", text_accept()).kw({"?"});
      case Stage::Description:
        return Prompt::ask("Enter group description", text_accept());
    }
    std::unreachable();
  }

  StepResult begin(Session& s) override {
    const std::vector<doc::Handle> chosen = s.selection();
    if (!s.settings.pickfirst || chosen.empty()) return Step::Continue;
    s.remember_selection(chosen);
    finish(s, chosen);
    return Step::Done;
  }

  StepResult input(Session& s, Input in) override {
    switch (stage_) {
      case Stage::Select: {
        if (is_kw(in, "name")) {
          stage_ = Stage::Name;
          return Step::Continue;
        }
        if (is_kw(in, "description")) {
          stage_ = Stage::Description;
          return Step::Continue;
        }
        Selected picked = feed_select(select_, s, in, /*nothing=*/Step::Done);
        if (picked.answer) return *picked.answer;
        finish(s, picked.handles);
        s.set_selection({});
        return Step::Done;
      }
      case Stage::Name: {
        if (is_kw(in, "?")) {
          if (auto ok = echo_list(s); !ok) return std::unexpected(ok.error());
          return Step::Continue;
        }
        if (in.is<Input::Enter>()) {
          stage_ = Stage::Select;
          return Step::Continue;
        }
        const auto* t = in.as<Input::Text>();
        if (t == nullptr) return Step::Continue;
        const std::string_view typed = trim_white_space(t->text);
        if (!new_name_ok(s, typed)) return Step::Continue;
        group_name_ = std::string(typed);
        stage_ = Stage::Select;
        return Step::Continue;
      }
      case Stage::Description: {
        if (const auto* t = in.as<Input::Text>()) {
          description_ = std::string(trim_white_space(t->text));
        } else if (in.is<Input::Enter>()) {
          description_.clear();
        } else {
          return Step::Continue;
        }
        stage_ = Stage::Select;
        return Step::Continue;
      }
    }
    std::unreachable();
  }

 private:
  enum class Stage : std::uint8_t { Select, Name, Description };

  void finish(Session& s, const std::vector<doc::Handle>& handles) {
    const auto made = create(s, group_name_, description_, handles, /*selectable=*/true);
    if (!made) {
      s.echo(made.error().display());
      return;
    }
    const std::string n = std::to_string(handles.size());
    if (made->front() == '*') {
      s.echo("Unnamed group " + *made + " created with " + n + " object(s).");
    } else {
      s.echo("Group " + in_quotes(*made) + " created with " + n + " object(s).");
    }
  }

  std::string description_;
  SelectPhase select_;
  std::optional<std::string> group_name_;
  Stage stage_ = Stage::Select;
};

// [SECTION] UNGROUP

class UngroupM final : public Interactive {
 public:
  std::string name() const override { return "UNGROUP"; }

  Prompt prompt(const Session& /*s*/) const override {
    if (by_name_) return Prompt::ask("Enter a group name", text_accept()).kw({"?"});
    return Prompt::ask("Select group", select_accept()).kw({"Name"});
  }

  StepResult begin(Session& s) override {
    const std::vector<doc::Handle> chosen = s.selection();
    if (!s.settings.pickfirst || chosen.empty()) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const std::vector<std::size_t> indices = holding(*d, chosen);
    if (indices.empty()) return Step::Continue;
    s.set_selection({});
    return done(s, indices);
  }

  StepResult input(Session& s, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    if (!by_name_) {
      if (is_kw(in, "name")) {
        by_name_ = true;
        return Step::Continue;
      }
      const auto* sel = in.as<Input::Selection>();
      if (sel == nullptr) return Step::Continue;
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      if (const auto g = picked_or_echo(s, *d, sel->handles)) {
        const std::size_t one[] = {*g};
        return done(s, one);
      }
      return Step::Continue;
    }
    if (is_kw(in, "?")) {
      if (auto ok = echo_list(s); !ok) return std::unexpected(ok.error());
      return Step::Continue;
    }
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    if (const auto g = named_or_echo(s, *d, trim_white_space(t->text))) {
      const std::size_t one[] = {*g};
      return done(s, one);
    }
    return Step::Continue;
  }

 private:
  StepResult done(Session& s, std::span<const std::size_t> indices) {
    auto gone = ungroup(s, indices);
    if (!gone) return std::unexpected(gone.error());
    for (const std::string& n : *gone) s.echo("Group " + n + " ungrouped.");
    return Step::Done;
  }

  bool by_name_ = false;
};

// [SECTION] GROUPEDIT

class GroupEditM final : public Interactive {
 public:
  std::string name() const override { return "GROUPEDIT"; }

  Prompt prompt(const Session& s) const override {
    switch (stage_) {
      case Stage::Group:
        return Prompt::ask("Select group", select_accept()).kw({"Name"});
      case Stage::Name:
        return Prompt::ask("Enter a group name", text_accept()).kw({"?"});
      case Stage::Option: {
        Accept a;
        a.enter = true;
        return Prompt::ask("Enter an option", a).kw({"Add objects", "Remove objects", "REName"});
      }
      case Stage::Add: {
        Prompt p = select_.prompt();
        if (!select_.remove) p.text = "Select objects to add to the group";
        return p;
      }
      case Stage::Remove: {
        Prompt p = select_.prompt();
        p.text = "Select objects to remove from the group";
        return p;
      }
      case Stage::Rename: {
        Prompt p = Prompt::ask("Enter a new name for the group", text_accept()).kw({"?"});
        if (const doc::Drawing* d = s.drawing()) {
          if (const auto i = find(*d, group_name_)) p = std::move(p).with_default((*d->groups)[*i].name);
        }
        return p;
      }
    }
    std::unreachable();
  }

  StepResult input(Session& s, Input in) override {
    switch (stage_) {
      case Stage::Group: {
        if (in.is<Input::Enter>()) return Step::Done;
        if (is_kw(in, "name")) {
          stage_ = Stage::Name;
          return Step::Continue;
        }
        const auto* sel = in.as<Input::Selection>();
        if (sel == nullptr) return Step::Continue;
        const doc::Drawing* d = s.drawing();
        if (d == nullptr) return std::unexpected(EngineError::no_document());
        if (const auto g = picked_or_echo(s, *d, sel->handles)) chosen(s, *g);
        return Step::Continue;
      }
      case Stage::Name: {
        if (in.is<Input::Enter>()) return Step::Done;
        if (is_kw(in, "?")) {
          if (auto ok = echo_list(s); !ok) return std::unexpected(ok.error());
          return Step::Continue;
        }
        const auto* t = in.as<Input::Text>();
        if (t == nullptr) return Step::Continue;
        const doc::Drawing* d = s.drawing();
        if (d == nullptr) return std::unexpected(EngineError::no_document());
        if (const auto g = named_or_echo(s, *d, trim_white_space(t->text))) chosen(s, *g);
        return Step::Continue;
      }
      case Stage::Option: {
        if (in.is<Input::Enter>()) return Step::Done;
        if (is_kw(in, "add objects")) {
          stage_ = Stage::Add;
        } else if (is_kw(in, "remove objects")) {
          stage_ = Stage::Remove;
        } else if (is_kw(in, "rename")) {
          stage_ = Stage::Rename;
        } else {
          s.echo("Invalid option.");
        }
        return Step::Continue;
      }
      case Stage::Add:
      case Stage::Remove:
        return objects(s, in);
      case Stage::Rename:
        return rename_typed(s, in, kGroupEditId, group_name_);
    }
    std::unreachable();
  }

 private:
  enum class Stage : std::uint8_t { Group, Name, Option, Add, Remove, Rename };

  std::expected<std::size_t, EngineError> index(const Session& s) const {
    return index_named(s, kGroupEditId, group_name_);
  }

  void chosen(const Session& s, std::size_t i) {
    const doc::Drawing* d = s.drawing();
    group_name_ = d != nullptr && i < d->groups->size() ? (*d->groups)[i].name : std::string();
    stage_ = Stage::Option;
  }

  StepResult objects(Session& s, const Input& in) {
    Selected picked = feed_select(select_, s, in, /*nothing=*/Step::Done);
    if (picked.answer) return *picked.answer;
    s.set_selection({});
    auto i = index(s);
    if (!i) return std::unexpected(i.error());
    if (stage_ == Stage::Add) {
      auto n = add_members(s, *i, picked.handles);
      if (!n) return std::unexpected(n.error());
      s.echo(std::to_string(*n) + " object(s) added to group " + group_name_ + ".");
      return Step::Done;
    }
    auto r = remove_members(s, *i, picked.handles);
    if (!r) return std::unexpected(r.error());
    if (r->second) {
      s.echo("Group " + group_name_ + " has no objects left and was deleted.");
    } else {
      s.echo(std::to_string(r->first) + " object(s) removed from group " + group_name_ + ".");
    }
    return Step::Done;
  }

  std::string group_name_;
  SelectPhase select_;
  Stage stage_ = Stage::Group;
};

}  // namespace

MachinePtr make_group(const Session& /*s*/) { return std::make_unique<GroupM>(); }
MachinePtr make_ungroup(const Session& /*s*/) { return std::make_unique<UngroupM>(); }
MachinePtr make_groupedit(const Session& /*s*/) { return std::make_unique<GroupEditM>(); }

}  // namespace kavrel::commands::groups
