// The group layer every group command shares: name rules and lookups, the
// operations on the active drawing's group list (each decides everything
// before it takes the drawing for writing), the listings and the upkeep pass.
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/memory.hpp"
#include "base/utf8.hpp"
#include "commands/groups/groups.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::groups {

namespace {

constexpr std::string_view kForbidden = "<>/\\\":;?*|,=`";

// Found in model space or a layout's store (an index lookup, no entity
// reference taken).
bool exists(const doc::Drawing& d, doc::Handle h) {
  if (d.model->chunk_id(h)) return true;
  return std::ranges::any_of(*d.layouts, [h](const doc::Layout& l) { return l.entities.chunk_id(h).has_value(); });
}

// Adds the handles of `then`'s chunks that `now` does not share: only they
// can be gone, as a chunk is copied before any write. An edit keeps the
// other chunks at their positions, so they are compared there first; after
// a shift (many misses) a sorted list of `now`'s chunks answers.
void unshared_handles(const doc::EntityStore& then, const doc::EntityStore* now, std::vector<doc::Handle>& out) {
  constexpr std::size_t kPlaceMisses = 8;
  const auto& old_chunks = then.chunks();
  std::size_t misses = 0;
  std::vector<const doc::Chunk*> sorted;
  const auto shared = [&](std::size_t i) {
    if (now == nullptr) return false;
    const auto& chunks = now->chunks();
    if (i < chunks.size() && chunks[i].get() == old_chunks[i].get()) return true;
    if (++misses <= kPlaceMisses) return false;
    if (sorted.empty()) {
      sorted.reserve(chunks.size());
      for (const Cow<doc::Chunk>& c : chunks) sorted.push_back(c.get());
      std::ranges::sort(sorted, std::less<const doc::Chunk*>());
    }
    return std::ranges::binary_search(sorted, old_chunks[i].get(), std::less<const doc::Chunk*>());
  };
  for (std::size_t i = 0; i < old_chunks.size(); ++i) {
    if (shared(i)) continue;
    for (const std::uint64_t h : old_chunks[i]->handles()) out.emplace_back(h);
  }
}

// The entities of model space and the layouts that `before` has and `after`
// has not.
std::vector<doc::Handle> gone_since(const doc::Drawing& before, const doc::Drawing& after) {
  std::vector<doc::Handle> candidates;
  if (before.model.ptr() != after.model.ptr()) unshared_handles(*before.model, &*after.model, candidates);
  if (before.layouts.ptr() != after.layouts.ptr()) {
    const doc::LayoutList& then = *before.layouts;
    const doc::LayoutList& now = *after.layouts;
    for (std::size_t i = 0; i < then.size(); ++i) {
      if (i < now.size() && now.ptr(i) == then.ptr(i)) continue;
      const doc::Layout* same = i < now.size() && now[i].name == then[i].name ? &now[i] : nullptr;
      unshared_handles(then[i].entities, same != nullptr ? &same->entities : nullptr, candidates);
    }
  }
  std::erase_if(candidates, [&](doc::Handle h) { return exists(after, h); });
  return candidates;
}

}  // namespace

std::string in_quotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::unexpected<EngineError> fail(std::string_view id, std::string message) {
  return std::unexpected(EngineError::invalid_params(std::string(id), std::move(message)));
}

bool is_kw(const Input& in, std::string_view lower) {
  const auto* k = in.as<Input::Keyword>();
  return k != nullptr && ascii_lowercase(k->word) == lower;
}

bool new_name_ok(Session& s, std::string_view typed) {
  if (!valid_name(typed)) {
    s.echo(in_quotes(typed) + " is not a valid group name.");
    return false;
  }
  if (s.drawing() != nullptr && find(*s.drawing(), typed)) {
    s.echo("A group named " + in_quotes(typed) + " already exists.");
    return false;
  }
  return true;
}

std::optional<std::size_t> named_or_echo(Session& s, const doc::Drawing& d, std::string_view typed) {
  const auto g = find(d, typed);
  if (!g) s.echo("No group named " + in_quotes(typed) + ".");
  return g;
}

std::optional<std::size_t> picked_or_echo(Session& s, const doc::Drawing& d, std::span<const doc::Handle> handles) {
  s.set_selection({});
  const auto g = picked_group(*d.groups, handles);
  if (!g) s.echo(handles.empty() ? "0 found" : "The object is not a member of any group.");
  return g;
}

std::expected<Step, EngineError> rename_typed(Session& s, const Input& in, std::string_view id,
                                              const std::string& name) {
  if (in.is<Input::Enter>()) return Step::Done;
  if (is_kw(in, "?")) {
    if (auto ok = echo_list(s); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }
  const auto* t = in.as<Input::Text>();
  if (t == nullptr) return Step::Continue;
  auto i = index_named(s, id, name);
  if (!i) return std::unexpected(i.error());
  if (auto ok = rename(s, *i, t->text); !ok) {
    s.echo(ok.error().display());
    return Step::Continue;
  }
  s.echo("Group " + name + " renamed to " + std::string(trim_white_space(t->text)) + ".");
  return Step::Done;
}

// [SECTION] Lookups

bool valid_name(std::string_view name) {
  if (name.size() >= 256 || trim_white_space(name).empty() || name.front() == '*') return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const auto c = utf8_next(name, pos);
    if (!c) return false;
    if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) return false;
    if (*c < 0x80 && kForbidden.find(static_cast<char>(*c)) != std::string_view::npos) return false;
  }
  return true;
}

std::optional<std::size_t> find(const doc::Drawing& drawing, std::string_view name) {
  const std::string_view t = trim_white_space(name);
  const doc::GroupList& list = *drawing.groups;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == t) return i;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (ascii_iequals(list[i].name, t)) return i;
  }
  return std::nullopt;
}

std::vector<std::size_t> groups_of(const doc::GroupList& groups, doc::Handle h) {
  std::vector<std::size_t> out;
  for (std::size_t i = groups.size(); i-- > 0;) {
    if (std::ranges::find(groups[i].members, h) != groups[i].members.end()) out.push_back(i);
  }
  return out;
}

std::optional<std::size_t> picked_group(const doc::GroupList& groups, std::span<const doc::Handle> handles) {
  for (const doc::Handle h : handles) {
    const std::vector<std::size_t> of = groups_of(groups, h);
    if (!of.empty()) return of.front();
  }
  return std::nullopt;
}

std::vector<doc::Handle> existing(const doc::Drawing& drawing, std::span<const doc::Handle> handles) {
  std::vector<doc::Handle> out;
  std::unordered_set<doc::Handle> seen;
  for (const doc::Handle h : handles) {
    if (exists(drawing, h) && seen.insert(h).second) out.push_back(h);
  }
  return out;
}

std::string next_unnamed(const doc::GroupList& groups) {
  std::unordered_set<std::string> taken;
  taken.reserve(groups.size());
  for (const doc::Group& g : groups) taken.insert(ascii_uppercase(g.name));
  for (std::size_t i = 1; i <= groups.size(); ++i) {
    std::string name = "*A" + std::to_string(i);
    if (!taken.contains(name)) return name;
  }
  return "*A" + std::to_string(groups.size() + 1);
}

std::expected<std::vector<doc::Handle>, EngineError> handles_at(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.is_object() ? params.find(key) : nullptr;
  if (v == nullptr || v->is_null()) return std::vector<doc::Handle>{};
  const JsonArray* arr = v->if_array();
  if (arr == nullptr) {
    return fail(kGroupEditId, "`" + std::string(key) + "` must be an array of object handles, got " + to_json(*v));
  }
  std::vector<doc::Handle> out;
  const std::size_t n = std::min(arr->size(), kMaxHandles);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const JsonValue& e = (*arr)[i];
    std::optional<doc::Handle> h;
    if (const std::string* t = e.if_string()) h = doc::Handle::parse_hex(*t);
    if (const JsonNumber* num = e.if_number(); num != nullptr && num->is_integer()) {
      if (const auto u = num->as_u64()) h = doc::Handle(*u);
    }
    if (!h) return fail(kGroupEditId, "`" + std::string(key) + "`: " + to_json(e) + " is not an object handle");
    out.push_back(*h);
  }
  return out;
}

std::vector<std::string> list_lines(const doc::GroupList& groups, const doc::Drawing& drawing) {
  std::vector<std::string> out;
  const std::size_t n = std::min(groups.size(), kMaxGroups);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const doc::Group& g = groups[i];
    const auto count = std::ranges::count_if(g.members, [&](doc::Handle h) { return exists(drawing, h); });
    std::string line = g.name + ": ";
    if (!g.description.empty()) line += g.description + ", ";
    line += std::to_string(count) + " object(s), " + (g.selectable ? "selectable" : "not selectable");
    out.push_back(std::move(line));
  }
  return out;
}

std::expected<std::size_t, EngineError> index_named(const Session& s, std::string_view id, std::string_view name) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (auto i = find(*d, name)) return *i;
  return fail(id, "no group named " + in_quotes(name));
}

// [SECTION] Operations

std::expected<std::string, EngineError> create(Session& s, std::optional<std::string_view> name,
                                               std::string_view description, std::span<const doc::Handle> handles,
                                               bool selectable) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Handle> members = existing(*d, handles);
  if (members.empty()) return fail(kGroupId, "no objects to group");
  if (d->groups->size() >= kMaxGroups) return fail(kGroupId, "the drawing has too many groups");
  std::string chosen;
  const std::string_view trimmed = name ? trim_white_space(*name) : std::string_view();
  if (!trimmed.empty()) {
    if (!valid_name(trimmed)) return fail(kGroupId, in_quotes(trimmed) + " is not a valid group name");
    const bool taken = std::ranges::any_of(*d->groups, [&](const doc::Group& g) { return ascii_iequals(g.name, trimmed); });
    if (taken) return fail(kGroupId, "a group named " + in_quotes(trimmed) + " already exists");
    chosen = std::string(trimmed);
  } else {
    chosen = next_unnamed(*d->groups);
  }
  auto m = s.doc_mut();
  if (!m) return std::unexpected(m.error());
  (*m)->groups.mut().push_back(
      doc::Group{.name = chosen, .members = std::move(members), .description = std::string(description), .selectable = selectable});
  return chosen;
}

std::expected<std::size_t, EngineError> add_members(Session& s, std::size_t index,
                                                    std::span<const doc::Handle> handles) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (index >= d->groups->size()) return fail(kGroupEditId, "no such group");
  const std::vector<doc::Handle>& have = (*d->groups)[index].members;
  const std::unordered_set<doc::Handle> in(have.begin(), have.end());
  std::vector<doc::Handle> fresh = existing(*d, handles);
  std::erase_if(fresh, [&](doc::Handle h) { return in.contains(h); });
  if (fresh.empty()) return 0;
  auto m = s.doc_mut();
  if (!m) return std::unexpected(m.error());
  auto& members = (*m)->groups.mut()[index].members;
  members.insert(members.end(), fresh.begin(), fresh.end());
  return fresh.size();
}

std::expected<std::pair<std::size_t, bool>, EngineError> remove_members(Session& s, std::size_t index,
                                                                        std::span<const doc::Handle> handles) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (index >= d->groups->size()) return fail(kGroupEditId, "no such group");
  const std::unordered_set<doc::Handle> drop(handles.begin(), handles.end());
  const std::vector<doc::Handle>& have = (*d->groups)[index].members;
  const auto count = static_cast<std::size_t>(std::ranges::count_if(have, [&](doc::Handle h) { return drop.contains(h); }));
  if (count == 0) return std::pair<std::size_t, bool>{0, false};
  const bool emptied = count == have.size();
  auto m = s.doc_mut();
  if (!m) return std::unexpected(m.error());
  auto& list = (*m)->groups.mut();
  if (emptied) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  } else {
    std::erase_if(list[index].members, [&](doc::Handle h) { return drop.contains(h); });
  }
  return std::pair<std::size_t, bool>{count, emptied};
}

std::expected<void, EngineError> rename(Session& s, std::size_t index, std::string_view new_name) {
  const std::string_view t = trim_white_space(new_name);
  if (!valid_name(t)) return fail(kGroupEditId, in_quotes(t) + " is not a valid group name");
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (const auto other = find(*d, t); other && *other != index) {
    return fail(kGroupEditId, "a group named " + in_quotes(t) + " already exists");
  }
  if (index >= d->groups->size() || (*d->groups)[index].name == t) return {};
  auto m = s.doc_mut();
  if (!m) return std::unexpected(m.error());
  (*m)->groups.mut()[index].name = std::string(t);
  return {};
}

std::expected<std::vector<std::string>, EngineError> ungroup(Session& s, std::span<const std::size_t> indices) {
  const doc::Drawing* d = s.drawing();
  std::vector<std::string> names;
  if (d == nullptr) return names;
  const doc::GroupList& list = *d->groups;
  for (const std::size_t i : indices) {
    if (i < list.size()) names.push_back(list[i].name);
  }
  if (names.empty()) return names;
  const std::unordered_set<std::size_t> drop(indices.begin(), indices.end());
  // The groups kept stay shared with the list before.
  doc::GroupList kept;
  kept.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!drop.contains(i)) kept.push_shared(list.ptr(i));
  }
  auto m = s.doc_mut();
  if (!m) return std::unexpected(m.error());
  (*m)->groups = doc::Shared<doc::GroupList>(std::move(kept));
  return names;
}

std::expected<void, EngineError> echo_list(Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (d->groups->empty()) {
    s.echo("No groups defined.");
    return {};
  }
  for (std::string& line : list_lines(*d->groups, *d)) s.echo(std::move(line));
  return {};
}

std::expected<JsonValue, EngineError> run_list(Session& s, const JsonValue& /*params*/) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  JsonArray out;
  out.reserve(d->groups->size());
  for (const doc::Group& g : *d->groups) {
    JsonArray members;
    for (const doc::Handle h : g.members) {
      if (exists(*d, h)) members.emplace_back(h.hex());
    }
    out.emplace_back(JsonObject{{"name", g.name},
                                {"description", g.description},
                                {"selectable", g.selectable},
                                {"unnamed", !g.name.empty() && g.name.front() == '*'},
                                {"members", std::move(members)}});
  }
  return JsonValue(JsonObject{{"groups", std::move(out)}});
}

// [SECTION] Upkeep

void after_command(Session& s, const SharedDrawing* before) {
  const DocState* st = s.state();
  if (st == nullptr || st->drawing == nullptr) return;
  const doc::Drawing& d = *st->drawing;
  if (d.groups->empty()) return;
  if (before != nullptr && *before == st->drawing) return;
  const doc::GroupList& list = *d.groups;
  // Members can only have gone with the entities the command took out,
  // unless the command wrote the groups themselves: a list each command
  // leaves mended stays mended while only other parts change. Then one pass
  // over the members asks a set of the few handles gone, not the drawing.
  std::optional<std::unordered_set<doc::Handle>> gone;
  if (before != nullptr && *before != nullptr && (*before)->groups.ptr() == d.groups.ptr()) {
    const std::vector<doc::Handle> lost = gone_since(**before, d);
    gone.emplace(lost.begin(), lost.end());
  }
  const auto vanished = [&](doc::Handle h) { return gone ? gone->contains(h) : !exists(d, h); };
  // One pass finds the groups that lost members; only those are copied and
  // mended, the others stay shared with the list before.
  std::vector<std::size_t> dirty;
  if (!gone || !gone->empty()) {
    // Each group and its member list are lines of their own: both are asked
    // for a few groups ahead of their reading.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i + kAhead < list.size()) prefetch_line(list.ptr(i + kAhead).get());
      if (i + kAhead / 2 < list.size()) {
        if (const auto& ahead = list[i + kAhead / 2].members; !ahead.empty()) prefetch_line(ahead.data());
      }
      const doc::Group& g = list[i];
      if (g.members.empty() || std::ranges::any_of(g.members, vanished)) dirty.push_back(i);
    }
  } else {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].members.empty()) dirty.push_back(i);
    }
  }
  if (dirty.empty()) return;
  doc::GroupList kept = list;
  bool emptied = false;
  for (const std::size_t i : dirty) {
    std::vector<doc::Handle>& members = kept[i].members;
    std::erase_if(members, [&](doc::Handle h) { return !exists(d, h); });
    emptied = emptied || members.empty();
  }
  if (emptied) erase_if(kept, [](const doc::Group& g) { return g.members.empty(); });
  auto m = s.doc_mut();
  if (!m) return;
  (*m)->groups = doc::Shared<doc::GroupList>(std::move(kept));
}

}  // namespace kavrel::commands::groups
