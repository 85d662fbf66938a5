// The layout table commands: create, delete, rename, copy and list the
// sheets of the active drawing, and the `layout` dispatcher that reaches
// them and the tab switch through one `option`.
#include <algorithm>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/layout/layout.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "engine/session.hpp"
#include "render/paper.hpp"

namespace kavrel::commands::layout {

namespace {

// The parameters with `from` taken from `name` when only `name` is given.
JsonValue from_name(const JsonValue& params) {
  // Parameters that are not an object, or that already hold `from`, come back unchanged. Otherwise
  // `name` is copied to `from` and also stays in place, so {"name": "Plan", "to": "Roof"} gains
  // "from": "Plan".
  const JsonObject* o = params.if_object();
  if (o == nullptr || o->contains("from")) return params;
  const JsonValue* name = o->find("name");
  if (name == nullptr) return params;
  JsonObject copy = *o;
  copy.set("from", *name);
  return JsonValue(std::move(copy));
}

// The layouts in tab order; equal orders keep their list order.
std::vector<const doc::Layout*> by_tab_order(const doc::Drawing& drawing) {
  std::vector<const doc::Layout*> out;
  for (const doc::Layout& l : *drawing.layouts) out.push_back(&l);
  // The sort must be stable: two layouts with the same tab order would otherwise be free to swap
  // places between calls.
  std::ranges::stable_sort(out, {}, [](const doc::Layout* l) { return l->tab_order; });
  return out;
}

}  // namespace

RunResult run_layout(Session& session, const JsonValue& params) {
  // Without an `option` the call only lists, so an incomplete request changes nothing.
  const std::string option = ascii_lowercase(commands::str_param(params, "option").value_or("list"));
  if (option == "?" || option == "list") return run_list(session, params);
  if (option == "n" || option == "new") return run_new(session, params);
  if (option == "d" || option == "delete") return run_delete(session, params);
  // Copy and rename read their source from `from`, while delete reads `name`; `from_name` lets a
  // caller of the dispatcher use `name` for all three.
  if (option == "c" || option == "copy") return run_copy(session, from_name(params));
  if (option == "r" || option == "rename") return run_rename(session, from_name(params));
  if (option == "s" || option == "set") {
    // The tab switch is reached through its registry row, so a row that is absent or has no run
    // function has to be answered here as an error.
    const CommandSpec* set = session.registry.find("layout.set");
    if (set == nullptr || set->run == nullptr) return std::unexpected(commands::bad("layout", "layout.set is missing"));
    return set->run(session, params);
  }
  return std::unexpected(commands::bad("layout", "option must be new, copy, delete, rename, set or list"));
}

RunResult run_new(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layout.new";
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::string name;
  // Only a requested name goes through `check_name`, which also trims it; the automatic one is
  // built from the numbers still free.
  if (const std::optional<std::string_view> asked = commands::str_param(params, "name")) {
    auto checked = check_name(id, *d->layouts, *asked, std::nullopt);
    if (!checked) return std::unexpected(checked.error());
    name = std::move(*checked);
  } else {
    name = next_layout_name(*d);
  }
  doc::Layout layout = doc::Layout::named(name, doc::next_tab_order(*d->layouts));
  // The A4 page is set only when one paper unit is exactly one millimetre. Any other drawing keeps
  // the page setup that `Layout::named` gave the layout.
  if (render::paper::paper_unit_mm(*d) == 1.0) {
    if (const auto a4 = render::paper::paper_size("A4")) {
      layout.page_setup.paper = std::string(a4->name);
      layout.page_setup.width_mm = a4->width;
      layout.page_setup.height_mm = a4->height;
    }
  }
  // All work happens on a copy, so an error on any path before the commit leaves the session's
  // drawing as it was.
  doc::Drawing next = *d;
  next.layouts.mut().push_back(std::move(layout));
  JsonValue viewport(nullptr);
  const JsonValue* want = params.find("viewport");
  // A viewport is made unless the parameter reads as false: leaving `viewport` out or passing true
  // both create one.
  if (want == nullptr || want->as_bool() != std::optional<bool>(false)) {
    // The sheet is computed from `next`, because the new layout does not exist in the session's
    // drawing until the commit. Its printable area becomes the area handed to the viewport.
    const std::optional<render::Sheet> sheet = render::paper::sheet(next, name);
    if (!sheet) return std::unexpected(commands::bad("mview", "no layout `" + name + "`"));
    auto made = add_viewports(next, session.current_common(), doc::Space::paper(name), sheet->printable, 1, "");
    if (!made) return std::unexpected(made.error());
    // The answer carries the handle of the first viewport made, or null when none was asked for or
    // none came back.
    if (!made->empty()) viewport = made->front().hex();
  }
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  return JsonValue(JsonObject{{"name", name}, {"viewport", std::move(viewport)}});
}

RunResult run_delete(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layout.delete";
  const std::optional<std::string_view> asked = commands::str_param(params, "name");
  if (!asked) return std::unexpected(commands::bad(id, "`name` is required"));
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // From here on the stored spelling is used: the exact comparisons below would miss the layout if
  // the caller typed its name in another case.
  auto stored = layout_name(id, *d, *asked);
  if (!stored) return std::unexpected(stored.error());
  // Checked after the lookup, so an unknown name is reported as unknown even when only one layout
  // is left.
  if (d->layouts->size() <= 1) return std::unexpected(commands::bad(id, "a drawing must keep at least one layout"));
  doc::Drawing next = *d;
  erase_if(next.layouts.mut(), [&](const doc::Layout& l) { return l.name == *stored; });
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  // The session state is cleaned up only after the commit succeeded; a failed delete keeps the
  // saved views, the current tab and the selection.
  DocState& doc = **session.state_mut();
  const doc::Space gone = doc::Space::paper(*stored);
  std::erase_if(doc.views, [&](const auto& entry) { return entry.first == gone; });
  // Deleting the layout being shown leaves no current layout, which is the Model tab. The viewport
  // edited through and the selection are dropped with it; deleting another layout leaves all three
  // alone.
  if (doc.layout == *stored) {
    doc.layout.reset();
    doc.active_vp.reset();
    doc.selection.clear();
  }
  session.touch();
  return JsonValue(JsonObject{{"deleted", *stored}});
}

RunResult run_rename(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layout.rename";
  // Without `from` the current layout is renamed. In the Model tab there is no current layout to
  // fall back on, so the call fails.
  std::optional<std::string> from;
  if (const auto f = commands::str_param(params, "from")) {
    from = std::string(*f);
  } else if (const DocState* doc = session.state(); doc != nullptr && doc->layout) {
    from = doc->layout;
  }
  if (!from) return std::unexpected(commands::bad(id, "`from` is required in the Model tab"));
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  auto old_name = layout_name(id, *d, *from);
  if (!old_name) return std::unexpected(old_name.error());
  const std::optional<std::string_view> to = commands::str_param(params, "to");
  if (!to) return std::unexpected(commands::bad(id, "`to` is required"));
  // Passing the old name as the one being renamed lets a layout change only its case, such as
  // "plan" to "Plan", without clashing with itself.
  auto new_name = check_name(id, *d->layouts, *to, *old_name);
  if (!new_name) return std::unexpected(new_name.error());
  doc::Drawing next = *d;
  // Found through the read-only list: walking the writable one would copy
  // every layout it passes.
  const doc::LayoutList& layouts = *next.layouts;
  const auto renamed = std::ranges::find(layouts, *old_name, &doc::Layout::name);
  if (renamed != layouts.end()) {
    const auto at = static_cast<std::size_t>(renamed - layouts.begin());
    next.layouts.mut()[at].name = *new_name;
  }
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  // The drawing now has the new name, but the session still refers to the layout by the old one.
  // The saved views and the current tab must follow, or they would point at a layout that no
  // longer exists.
  DocState& doc = **session.state_mut();
  const doc::Space old_space = doc::Space::paper(*old_name);
  for (auto& [space, view] : doc.views) {
    if (space == old_space) space = doc::Space::paper(*new_name);
  }
  if (doc.layout == *old_name) doc.layout = *new_name;
  session.touch();
  return JsonValue(JsonObject{{"from", *old_name}, {"to", *new_name}});
}

RunResult run_copy(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layout.copy";
  const std::optional<std::string_view> from = commands::str_param(params, "from");
  if (!from) return std::unexpected(commands::bad(id, "`from` is required"));
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  auto source = layout_name(id, *d, *from);
  if (!source) return std::unexpected(source.error());
  std::string name;
  if (const std::optional<std::string_view> to = commands::str_param(params, "to")) {
    auto checked = check_name(id, *d->layouts, *to, std::nullopt);
    if (!checked) return std::unexpected(checked.error());
    name = std::move(*checked);
  } else {
    // An automatic name is built on the stored spelling of the source, so copying "plan" when the
    // layout is stored as "Plan" gives "Plan (2)".
    std::optional<std::string> automatic = copy_name(*d, *source);
    if (!automatic) return std::unexpected(commands::bad(id, "no free name"));
    name = std::move(*automatic);
  }
  doc::Drawing next = *d;
  const auto it = std::ranges::find(*next.layouts, *source, &doc::Layout::name);
  if (it == next.layouts->end()) return std::unexpected(commands::bad(id, "no such layout"));
  // The copy takes over the source's other settings, such as its page setup. Its entity store is
  // then replaced by an empty one, because the source's entities may not appear twice under the
  // same handles.
  doc::Layout copy = *it;
  copy.name = name;
  copy.tab_order = doc::next_tab_order(*next.layouts);
  copy.entities = doc::EntityStore();
  // Every entity gets a fresh handle; a viewport's clip boundary is copied
  // with it, so the copy points at its own boundary, not the original's.
  std::unordered_map<std::uint64_t, doc::Handle> renamed;
  std::vector<doc::Entity> entities;
  // `it` points into the layout list of `next`, so the writable list is not requested until the
  // entities have been read; adding the copy earlier could leave `it` dangling.
  for (const auto& e : it->entities.iter()) {
    const std::optional<doc::Handle> h = next.take_handle();
    // Handles already taken belong to `next` alone, so giving up here drops them together with the
    // copy.
    if (!h) return std::unexpected(commands::bad(id, "the drawing has no free handles"));
    doc::Entity clone = *e;
    clone.handle = *h;
    renamed.emplace(e->handle.value, *h);
    entities.push_back(std::move(clone));
  }
  // A second pass is needed because a clip boundary may come after its viewport in the store; only
  // now does the map hold every entity. If viewport 2A is clipped by 2B and they became 40 and 41,
  // the copied viewport's clip changes from 2B to 41.
  for (doc::Entity& e : entities) {
    if (auto* vp = e.kind.get_if<doc::Viewport>(); vp != nullptr && vp->clip) {
      const auto found = renamed.find(vp->clip->value);
      // A clip handle that belongs to no entity of the source layout is not in the map and keeps
      // its value.
      if (found != renamed.end()) vp->clip = found->second;
    }
    copy.entities.push(std::move(e));
  }
  next.layouts.mut().push_back(std::move(copy));
  if (auto ok = commit(session, std::move(next)); !ok) return std::unexpected(ok.error());
  return JsonValue(JsonObject{{"name", name}});
}

RunResult run_list(Session& session, const JsonValue& /*params*/) {
  const DocState* doc = session.state();
  const doc::Drawing* d = session.drawing();
  if (doc == nullptr || d == nullptr) return std::unexpected(EngineError::no_document());
  JsonArray out;
  for (const doc::Layout* l : by_tab_order(*d)) {
    JsonArray viewports;
    for (const auto& e : l->entities.iter()) {
      const auto* vp = e->kind.get_if<doc::Viewport>();
      // Viewport id 1 is the sheet's own and is left out. Unlike `usable`, this keeps viewports
      // that are switched off or have no height.
      if (vp != nullptr && vp->id != 1) viewports.emplace_back(e->handle.hex());
    }
    // In the Model tab `doc->layout` is empty and equals no name, so no layout is marked current.
    out.push_back(JsonValue(JsonObject{{"current", doc->layout == l->name},
                                       {"name", l->name},
                                       {"page", doc::to_json_value(l->page_setup)},
                                       {"tabOrder", l->tab_order},
                                       {"viewports", std::move(viewports)}}));
  }
  return JsonValue(std::move(out));
}

}  // namespace kavrel::commands::layout
