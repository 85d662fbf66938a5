// -GROUP: the command-line form of group management (list by name patterns,
// reorder members, add, remove, explode, rename, switch selectability and
// create), scripted and as a machine; the work is done by core.cpp.
//
// Call flow of DashGroupM:
//   option ─► ? ─► list names ─► Done
//          └► group name ─► named ─► description ─► objects ─► selected ─► Done   (Create)
//                                 ├► objects ─► selected ─► Done                  (Add, Remove)
//                                 ├► new name ─► Done | confirm selectable ─► Done
//                                 ├► from ─► to ─► count ─► reorder ─► Done        (Order)
//                                 └► explode ─► Done
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/comma_pieces.hpp"
#include "commands/groups/groups.hpp"
#include "commands/layer/layer.hpp"
#include "commands/select_feed.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::groups::dash {

namespace {

using Run = std::expected<JsonValue, EngineError>;
using StepResult = std::expected<Step, EngineError>;


// Handles go into replies as hexadecimal text in member-list order, so a caller can read the
// positions for "order" straight from the array.
JsonArray hex_list(std::span<const doc::Handle> handles) {
  JsonArray out;
  out.reserve(handles.size());
  for (const doc::Handle h : handles) out.emplace_back(h.hex());
  return out;
}

// "0-{n-1}", 0 for an empty group.
std::string top(std::size_t n) { return std::to_string(n == 0 ? 0 : n - 1); }

}  // namespace

// Indices come out in ascending order and each at most once, even when a group fits several
// patterns. They are positions in the list passed in and stop being valid once a group is added or
// removed.
std::vector<std::size_t> matching(const doc::GroupList& groups, std::string_view patterns) {
  const std::vector<std::string> pieces = comma_pieces(patterns);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // Without pieces the first test is already true for each group, so the whole list is selected;
    // otherwise one fitting pattern is enough.
    const bool hit = pieces.empty() || std::ranges::any_of(pieces, [&](std::string_view p) {
                       return layer::wildcard(p, groups[i].name);
                     });
    if (hit) out.push_back(i);
  }
  return out;
}

// Three outcomes are kept apart: a missing or null key succeeds with an empty optional, a usable
// number succeeds with its value, and anything else is an error. A caller has to check both layers
// before it reads the number.
std::expected<std::optional<std::uint64_t>, EngineError> usize_param(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.is_object() ? params.find(key) : nullptr;
  if (v == nullptr || v->is_null()) return std::optional<std::uint64_t>{};
  if (const JsonNumber* n = v->if_number()) {
    if (n->is_integer()) {
      // An integer without an unsigned form, such as -1, is not returned here and falls through to
      // the error at the end.
      if (const auto u = n->as_u64()) return std::optional<std::uint64_t>{*u};
    } else {
      // A whole real such as 2.0 is a whole number.
      const double f = n->as_f64();
      // The upper bound is 2^64 and is excluded, because converting a double of that size or more
      // to uint64_t is undefined. NaN fails the comparisons, and 2.5 fails the floor test since
      // its floor is 2.
      if (f >= 0 && f < 1.8446744073709552e19 && std::floor(f) == f) {
        return std::optional<std::uint64_t>{static_cast<std::uint64_t>(f)};
      }
    }
  }
  return fail(kDashId, "`" + std::string(key) + "` must be a whole number from 0");
}

// The result is a position in the current group list, so it has to be used before groups are added
// or removed.
std::expected<std::size_t, EngineError> named(const Session& s, const JsonValue& params) {
  const auto name = str_param(params, "name");
  if (!name) return fail(kDashId, "`name` is required");
  return index_named(s, kDashId, *name);
}

// Moves the block of `count` members that starts at zero-based `from` so that it starts at `to`,
// counted in the list as it is once the block has been taken out. With members A B C D E, from 1,
// count 2 and to 2, B C are taken out, A D E remain, and the result is A D B C E.
std::expected<void, EngineError> reorder(Session& s, std::size_t index, std::uint64_t from, std::uint64_t to,
                                         std::uint64_t count) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // An index past the end of the list counts as a group without members, so the checks below
  // refuse it and the later `[index]` stays within bounds.
  const std::size_t n = index < d->groups->size() ? (*d->groups)[index].members.size() : 0;
  const std::string range = "positions must be within 0-" + top(n);
  // The second test runs before the sum is formed, so from + count cannot wrap round to a small
  // number and pass the third. For 5 members, from 3 with count 2 passes and with count 3 fails.
  if (count == 0 || from > std::numeric_limits<std::uint64_t>::max() - count || from + count > n) {
    return fail(kDashId, range);
  }
  if (to >= n) return fail(kDashId, range);
  // Write access is requested after the position checks, so a refused request changes nothing in
  // the drawing.
  auto m = s.doc_mut();
  if (!m) return std::unexpected(m.error());
  auto& members = (*m)->groups.mut()[index].members;
  const auto first = members.begin() + static_cast<std::ptrdiff_t>(from);
  // The block is copied out before the erase removes it. The erase also invalidates `first`, which
  // is why the insertion point is computed again from members.begin().
  std::vector<doc::Handle> moved(first, first + static_cast<std::ptrdiff_t>(count));
  members.erase(first, first + static_cast<std::ptrdiff_t>(count));
  // `to` was checked against the full length but is applied to the shortened list, so it is
  // capped. Moving 3 of 5 members to position 4 leaves 2 members, and the block goes in at 2, the
  // end.
  const std::size_t at = std::min<std::size_t>(to, members.size());
  members.insert(members.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
  return {};
}

// The option is trimmed and lower-cased before it is compared, and a missing one stands for
// "create". Each branch returns its own reply or error, so reaching the last line means that no
// option matched.
Run run(Session& s, const JsonValue& params) {
  const std::string option = ascii_lowercase(trim_white_space(str_param(params, "option").value_or("create")));
  if (option == "?" || option == "list") {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    JsonArray out;
    for (const std::size_t i : matching(*d->groups, str_param(params, "name").value_or("*"))) {
      const doc::Group& g = (*d->groups)[i];
      out.emplace_back(JsonObject{{"name", g.name},
                                  {"description", g.description},
                                  {"selectable", g.selectable},
                                  {"members", hex_list(g.members)}});
    }
    return JsonValue(JsonObject{{"groups", std::move(out)}});
  }
  if (option == "order") {
    auto i = named(s, params);
    if (!i) return std::unexpected(i.error());
    // Presence is tested here because usize_param reports a missing key as a success with an empty
    // optional. Past this check and the next, `**from` holds a number.
    const JsonValue* f = params.find("from");
    if (f == nullptr || f->is_null()) return fail(kDashId, "`from` is required");
    auto from = usize_param(params, "from");
    if (!from) return std::unexpected(from.error());
    auto to = usize_param(params, "to");
    if (!to) return std::unexpected(to.error());
    if (!*to) return fail(kDashId, "`to` is required");
    auto count = usize_param(params, "count");
    if (!count) return std::unexpected(count.error());
    // An omitted `count` moves a single member; `from` and `to` have no default.
    if (auto ok = reorder(s, *i, **from, **to, count->value_or(1)); !ok) return std::unexpected(ok.error());
    // The group is read again through the session after the write, so the reply shows the new
    // order. The index still fits, since reordering members does not move groups.
    const doc::Group& g = (*s.drawing()->groups)[*i];
    return JsonValue(JsonObject{{"name", g.name}, {"members", hex_list(g.members)}});
  }
  if (option == "create") {
    auto handles = commands::targets(s, params);
    if (!handles) return std::unexpected(handles.error());
    // The name is passed on as an optional, so a request without one is not an error here. The
    // reply carries the name that create returned, which the caller may not know beforehand.
    auto made = create(s, str_param(params, "name"), str_param(params, "description").value_or(""), *handles,
                       bool_or(params, "selectable", true));
    if (!made) return std::unexpected(made.error());
    return JsonValue(JsonObject{{"name", *made}});
  }
  if (option == "add" || option == "remove") {
    // The group is resolved before the objects, so an unknown name is the error reported even when
    // the objects are wrong too.
    auto i = named(s, params);
    if (!i) return std::unexpected(i.error());
    auto handles = commands::targets(s, params);
    if (!handles) return std::unexpected(handles.error());
    if (option == "add") {
      auto n = add_members(s, *i, *handles);
      if (!n) return std::unexpected(n.error());
      return JsonValue(JsonObject{{"added", *n}});
    }
    auto r = remove_members(s, *i, *handles);
    if (!r) return std::unexpected(r.error());
    return JsonValue(JsonObject{{"removed", r->first}, {"deleted", r->second}});
  }
  if (option == "explode") {
    auto i = named(s, params);
    if (!i) return std::unexpected(i.error());
    const std::size_t one[] = {*i};
    auto gone = ungroup(s, one);
    if (!gone) return std::unexpected(gone.error());
    JsonArray out;
    for (std::string& n : *gone) out.emplace_back(std::move(n));
    return JsonValue(JsonObject{{"ungrouped", std::move(out)}});
  }
  if (option == "rename") {
    auto i = named(s, params);
    if (!i) return std::unexpected(i.error());
    const auto new_name = str_param(params, "newName");
    if (!new_name) return fail(kDashId, "`newName` is required");
    if (auto ok = rename(s, *i, *new_name); !ok) return std::unexpected(ok.error());
    // The name in the reply is the requested one without its outer blanks; it is not read back
    // from the drawing.
    return JsonValue(JsonObject{{"name", std::string(trim_white_space(*new_name))}});
  }
  if (option == "selectable") {
    auto i = named(s, params);
    if (!i) return std::unexpected(i.error());
    const bool now = (*s.drawing()->groups)[*i].selectable;
    // Without the parameter the flag is flipped, otherwise the given value is taken.
    const bool next = bool_or(params, "selectable", !now);
    // The same value again changes nothing, so it takes no undo step.
    if (next != now) {
      auto m = s.doc_mut();
      if (!m) return std::unexpected(m.error());
      (*m)->groups.mut()[*i].selectable = next;
    }
    return JsonValue(JsonObject{{"selectable", next}});
  }
  return fail(kDashId, "unknown option `" + option + "`");
}

namespace {

// Asks one question per stage: prompt words it from stage_, and input handles the answer for that
// same stage and moves stage_ on when it is accepted. Returning Step::Continue with stage_
// unchanged therefore asks the same question again. The chosen group is held by name and its index
// is looked up anew for each use, so nothing depends on the group list staying the same between
// two inputs.
class DashGroupM final : public Interactive {
 public:
  std::string name() const override { return "-GROUP"; }

  Prompt prompt(const Session& s) const override {
    Accept text;
    text.text = true;
    text.enter = true;
    Accept number;
    number.number = true;
    number.enter = true;
    switch (stage_) {
      case Stage::Option: {
        Accept a;
        a.enter = true;
        return Prompt::ask("Enter a group option", a)
            .kw({"?", "Order", "Add", "Remove", "Explode", "REName", "Selectable", "Create"})
            .with_default("Create");
      }
      case Stage::ListNames:
        return Prompt::ask("Enter group name(s) to list", text).with_default("*");
      case Stage::GroupName:
        return Prompt::ask(option_ == Option::Rename ? "Enter old group name" : "Enter a group name", text).kw({"?"});
      case Stage::Description:
        return Prompt::ask("Enter a group description", text);
      case Stage::Objects: {
        Prompt p = select_.prompt();
        // The wording for the current option replaces the text only while objects are being added
        // to the pick; in its remove mode the selection phase keeps its own text.
        if (!select_.remove) {
          p.text = option_ == Option::Add      ? "Select objects to add to the group"
                   : option_ == Option::Remove ? "Select objects to remove from the group"
                                               : "Select objects";
        }
        return p;
      }
      case Stage::NewName:
        return Prompt::ask("Enter new group name", text).kw({"?"});
      case Stage::Confirm: {
        Accept a;
        a.enter = true;
        // The question follows the present value of the flag, and Yes asks for the opposite in
        // both wordings, which is why the answer can be handled as a plain flip.
        const bool on = held_selectable(s);
        const std::string held = group_name_.value_or("");
        return Prompt::ask(on ? "Group " + held + " is selectable. Make it unselectable?"
                              : "Group " + held + " is not selectable. Make it selectable?",
                           a)
            .kw({"Yes", "No"})
            .with_default("Y");
      }
      case Stage::From:
        return Prompt::ask("Enter the position of the first object to move (0-" + top(held_count(s)) + ")", number);
      case Stage::To:
        return Prompt::ask("Enter the position to move it to (0-" + top(held_count(s)) + ")", number);
      case Stage::Count:
        return Prompt::ask("Number of objects to move", number).with_default("1");
    }
    // Each Stage value returns above. A value added without its own case would end up here, which
    // is undefined behaviour and not a reported error.
    std::unreachable();
  }

  StepResult input(Session& s, Input in) override {
    switch (stage_) {
      case Stage::Option:
        return option_input(in, s);
      case Stage::ListNames:
        return list(s, in);
      case Stage::GroupName:
        return group_name(s, in);
      case Stage::Description: {
        // Enter carries no text, so the description stays empty and the command still moves on.
        if (const auto* t = in.as<Input::Text>()) description_ = std::string(trim_white_space(t->text));
        stage_ = Stage::Objects;
        // Taken as a copy, because selected clears the session's selection before it uses the
        // handles.
        const std::vector<doc::Handle> chosen = s.selection();
        // Objects picked before the command replace the object prompt when pickfirst is on. Only
        // Create passes through this stage, so Add and Remove still ask for their objects.
        if (s.settings.pickfirst && !chosen.empty()) {
          s.remember_selection(chosen);
          select_.handles = chosen;
          return selected(s, chosen);
        }
        return Step::Continue;
      }
      case Stage::Objects: {
        Selected picked = feed_select(select_, s, in, /*nothing=*/Step::Done);
        // An answer means the selection phase has settled this input itself, and it is passed on
        // unchanged; otherwise the handles are the finished pick.
        if (picked.answer) return *picked.answer;
        return selected(s, picked.handles);
      }
      case Stage::NewName:
        return rename_typed(s, in, kDashId, group_name_.value_or(""));
      case Stage::Confirm: {
        if (is_kw(in, "no")) return Step::Done;
        // Enter counts as Yes, matching the default shown in the prompt, while any other input
        // repeats the question.
        if (!is_kw(in, "yes") && !in.is<Input::Enter>()) return Step::Continue;
        auto i = index(s);
        if (!i) return std::unexpected(i.error());
        auto m = s.doc_mut();
        if (!m) return std::unexpected(m.error());
        auto& g = (*m)->groups.mut()[*i];
        // Flips the value found now, in the drawing being written, and not one remembered from the
        // time of the prompt.
        g.selectable = !g.selectable;
        return Step::Done;
      }
      case Stage::From:
      case Stage::To:
        return position(s, in);
      case Stage::Count:
        return count(s, in);
    }
    std::unreachable();
  }

 private:
  // Listing has no value here, because "?" leads straight to its own stage and needs no group
  // afterwards.
  enum class Option : std::uint8_t { Create, Order, Add, Remove, Explode, Rename, Selectable };
  enum class Stage : std::uint8_t { Option, ListNames, GroupName, Description, Objects, NewName, Confirm, From, To, Count };

  std::expected<std::size_t, EngineError> index(const Session& s) const {
    return index_named(s, kDashId, group_name_.value_or(""));
  }
  // A missing drawing, name or group counts as 0 members, so the prompts can still be built and
  // the position checks accept nothing.
  std::size_t held_count(const Session& s) const {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr || !group_name_) return 0;
    const auto i = find(*d, *group_name_);
    return i ? (*d->groups)[*i].members.size() : 0;
  }
  bool held_selectable(const Session& s) const {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr || !group_name_) return false;
    const auto i = find(*d, *group_name_);
    return i && (*d->groups)[*i].selectable;
  }

  StepResult option_input(const Input& in, Session& s) {
    if (in.is<Input::Enter>()) {
      option_ = Option::Create;
      stage_ = Stage::GroupName;
      return Step::Continue;
    }
    struct Kw {
      std::string_view word;
      Option option;
    };
    // The words must be in lower case, since is_kw lower-cases the keyword that was entered and
    // compares it with them as they stand.
    static constexpr Kw kWords[] = {{"order", Option::Order},     {"add", Option::Add},
                                    {"remove", Option::Remove},   {"explode", Option::Explode},
                                    {"rename", Option::Rename},   {"selectable", Option::Selectable},
                                    {"create", Option::Create}};
    if (is_kw(in, "?")) {
      stage_ = Stage::ListNames;
      return Step::Continue;
    }
    for (const Kw& k : kWords) {
      if (is_kw(in, k.word)) {
        option_ = k.option;
        stage_ = Stage::GroupName;
        return Step::Continue;
      }
    }
    // The stage is left as it is, so the option prompt comes up again.
    s.echo("Invalid option keyword.");
    return Step::Continue;
  }

  StepResult list(Session& s, const Input& in) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const auto* t = in.as<Input::Text>();
    // Input without text becomes an empty pattern, which stands for all groups just as the "*"
    // offered by the prompt does.
    const std::vector<std::size_t> hits = matching(*d->groups, t != nullptr ? std::string_view(t->text) : "");
    if (hits.empty()) s.echo("No matching groups found.");
    for (const std::size_t i : hits) {
      const doc::Group& g = (*d->groups)[i];
      // A group "Bolts" with description "M8" and 4 members reads "Bolts: M8, 4 object(s),
      // selectable"; with no description, the text and its comma are left out.
      s.echo(g.name + ": " + (g.description.empty() ? std::string() : g.description + ", ") +
             std::to_string(g.members.size()) + " object(s), " + (g.selectable ? "selectable" : "not selectable"));
    }
    return Step::Done;
  }

  // The typed name is judged in two ways: Create needs one that may be given to a new group, while
  // the other options need one that already exists. Either way a refused name keeps the stage, and
  // an accepted one goes on to named.
  StepResult group_name(Session& s, const Input& in) {
    if (is_kw(in, "?")) {
      if (auto ok = echo_list(s); !ok) return std::unexpected(ok.error());
      return Step::Continue;
    }
    const auto* t = in.as<Input::Text>();
    if (option_ == Option::Create) {
      const std::string_view typed = t != nullptr ? trim_white_space(t->text) : std::string_view();
      // Enter or a lone "*" asks for an unnamed group. The name is reset, and create later
      // receives an empty optional. This has to come before new_name_ok, as the name rules forbid
      // a leading "*".
      if (in.is<Input::Enter>() || (t != nullptr && typed == "*")) {
        group_name_.reset();
        return named(s);
      }
      if (t == nullptr) return Step::Continue;
      if (!new_name_ok(s, typed)) return Step::Continue;
      group_name_ = std::string(typed);
      return named(s);
    }
    if (in.is<Input::Enter>()) return Step::Done;
    if (t == nullptr) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const auto i = named_or_echo(s, *d, trim_white_space(t->text));
    if (!i) return Step::Continue;
    // The spelling stored in the drawing is kept instead of the typed one, which may differ in
    // case. Later lookups then match exactly, and the confirm prompt shows the real name.
    group_name_ = (*d->groups)[*i].name;
    return named(s);
  }

  // Chooses the stage that follows an accepted group name. Explode needs no further answer, so it
  // is carried out here and ends the command.
  StepResult named(Session& s) {
    switch (option_) {
      case Option::Create:
        stage_ = Stage::Description;
        return Step::Continue;
      case Option::Order:
        stage_ = Stage::From;
        return Step::Continue;
      case Option::Add:
      case Option::Remove:
        stage_ = Stage::Objects;
        return Step::Continue;
      case Option::Rename:
        stage_ = Stage::NewName;
        return Step::Continue;
      case Option::Selectable:
        stage_ = Stage::Confirm;
        return Step::Continue;
      case Option::Explode: {
        auto i = index(s);
        if (!i) return std::unexpected(i.error());
        const std::size_t one[] = {*i};
        auto gone = ungroup(s, one);
        if (!gone) return std::unexpected(gone.error());
        for (const std::string& n : *gone) s.echo("Group " + n + " ungrouped.");
        return Step::Done;
      }
    }
    std::unreachable();
  }

  // Last step of Create, Add and Remove, reached from the object prompt or directly with objects
  // picked beforehand. Failures are echoed and the command still ends with Step::Done, unlike in
  // the scripted form, which returns them as errors.
  StepResult selected(Session& s, const std::vector<doc::Handle>& handles) {
    s.set_selection({});
    if (option_ == Option::Create) {
      const auto made = create(s, group_name_, description_, handles, /*selectable=*/true);
      if (made) {
        s.echo("Group " + *made + " created with " + std::to_string(handles.size()) + " object(s).");
      } else {
        s.echo(made.error().display());
      }
      return Step::Done;
    }
    auto i = index(s);
    if (!i) {
      s.echo(i.error().display());
      return Step::Done;
    }
    if (option_ == Option::Add) {
      const auto n = add_members(s, *i, handles);
      s.echo(n ? std::to_string(*n) + " object(s) added." : n.error().display());
      return Step::Done;
    }
    const auto r = remove_members(s, *i, handles);
    if (!r) {
      s.echo(r.error().display());
    } else if (r->second) {
      s.echo("The group has no objects left and was deleted.");
    } else {
      s.echo(std::to_string(r->first) + " object(s) removed.");
    }
    return Step::Done;
  }

  // A whole number from `low` to `high` inclusive, read as a distance.
  static std::optional<std::uint64_t> whole(const Input& in, double low, double high) {
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) return std::nullopt;
    const auto v = units::parse_distance(trim_white_space(t->text));
    // The bounds are written as negated comparisons so that NaN is refused as well. "2.5" fails
    // the floor test, and if `high` is below `low` nothing passes. Both callers use a `low` of at
    // least 0, which the unsigned cast relies on.
    if (!v || !(*v >= low) || !(*v <= high) || std::floor(*v) != *v) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
  }

  StepResult position(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Done;
    if (in.as<Input::Text>() == nullptr) return Step::Continue;
    const std::size_t n = held_count(s);
    // With 5 members the entries 0 to 4 are accepted. An empty group has no position to offer, so
    // every entry is refused until Enter ends the command.
    const auto v = n == 0 ? std::nullopt : whole(in, 0, static_cast<double>(n) - 1);
    if (!v) {
      s.echo("Requires a whole number between 0 and " + top(n) + ".");
      return Step::Continue;
    }
    // Both position questions share this code, and the stage tells which of the two fields is
    // being filled.
    if (stage_ == Stage::From) {
      from_ = *v;
      stage_ = Stage::To;
    } else {
      to_ = *v;
      stage_ = Stage::Count;
    }
    return Step::Continue;
  }

  StepResult count(Session& s, const Input& in) {
    const std::size_t n = held_count(s);
    // The most that can be moved is what lies from the start position to the end: 5 members and
    // from_ 3 give 2. The comparison keeps the unsigned subtraction from wrapping if the group now
    // has fewer members than when the position was entered.
    const std::uint64_t most = from_ < n ? n - from_ : 0;
    std::uint64_t c = 1;
    if (!in.is<Input::Enter>()) {
      if (in.as<Input::Text>() == nullptr) return Step::Continue;
      const auto v = whole(in, 1, static_cast<double>(most));
      if (!v) {
        s.echo("Requires a whole number between 1 and " + std::to_string(most) + ".");
        return Step::Continue;
      }
      c = *v;
    }
    auto i = index(s);
    if (!i) return std::unexpected(i.error());
    // reorder checks the positions again against the group as it is now, and a refusal is echoed
    // before the command ends.
    const auto ok = reorder(s, *i, from_, to_, c);
    s.echo(ok ? std::string("Group reordered.") : ok.error().display());
    return Step::Done;
  }

  std::string description_;
  SelectPhase select_;
  // Empty until a group is named, and left empty by Create for an unnamed group.
  std::optional<std::string> group_name_;
  // Zero-based like the positions in the prompts, and meaningful only once the From and To stages
  // have been answered.
  std::uint64_t from_ = 0;
  std::uint64_t to_ = 0;
  Option option_ = Option::Create;
  Stage stage_ = Stage::Option;
};

}  // namespace

MachinePtr make_machine(const Session& /*s*/) { return std::make_unique<DashGroupM>(); }

}  // namespace kavrel::commands::groups::dash
