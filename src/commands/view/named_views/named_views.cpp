// The scripted VIEW and its operations. Names compare ASCII case-insensitively;
// a view's layer snapshot is an ordinary layer state named "*VIEW " and the
// view's name. Checks run before the drawing is taken for writing.
#include "commands/view/named_views/named_views.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/layer/layer.hpp"
#include "commands/view/view.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::view::named_views {

namespace {

// Saves, restores, removes and lists the named views of a drawing, and picks the operation for a
// script from its option word. Saving and removing keep two lists in step: the views, and the
// layer states tied to them by the name that snapshot_name() builds. Restoring may first switch
// between model and layout, then sets the frame, then puts the saved layers back. The operations
// return JSON with a message, which the typed form echoes.
constexpr std::string_view kId = "view";
constexpr std::size_t kMaxPatterns = 1000;
// Both sides of a window must be longer than this, so a click without a drag is not saved as a
// view.
constexpr double kTinySide = 1e-12;

using Run = std::expected<JsonValue, EngineError>;

std::unexpected<EngineError> refuse(std::string text) { return std::unexpected(EngineError::message(std::move(text))); }

// JSON cannot hold NaN or infinity; they become null.
JsonValue number_json(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

// A view named "Plan" owns the state "*VIEW Plan". save() and remove() both find a view's state by
// this name, so changing the prefix would cut off the states already stored.
std::string snapshot_name(std::string_view view) { return "*VIEW " + std::string(view); }

double pixel_ratio(const Session& session) {
  // The lower limit of 1 keeps a canvas of zero height from dividing by zero.
  return static_cast<double>(session.canvas_width) / std::max(static_cast<double>(session.canvas_height), 1.0);
}

// The raw patterns, without the "*" an empty list stands for.
std::vector<std::string> given_patterns(const JsonValue& params) { return view::name_patterns(params, kMaxPatterns); }

bool matches_any(std::span<const std::string> patterns, std::string_view name) {
  // One matching pattern is enough, and an empty list matches nothing.
  return std::ranges::any_of(patterns, [&](const std::string& p) { return layer::wildcard(p, name); });
}

// The layout a paper view shows: its own, else the current one, else the
// first by tab order; empty when the drawing has none.
std::string paper_target(const doc::Drawing& d, const DocState& doc, const std::string& space) {
  if (!space.empty()) return space;
  if (doc.layout) return *doc.layout;
  const doc::Layout* first = nullptr;
  for (const doc::Layout& l : *d.layouts) {
    // The strict comparison keeps the earlier layout when two share a tab order.
    if (first == nullptr || l.tab_order < first->tab_order) first = &l;
  }
  return first != nullptr ? first->name : std::string();
}

// Whether putting the saved records back would change any layer: a view
// restored over the layers it saved changes only the view, so the drawing,
// its display list and its undo list stay as they are.
bool differs(const doc::Drawing& d, const doc::LayerState& state) {
  // A layer that no longer exists counts as no difference, in line with put_back(), which skips
  // it.
  return std::ranges::any_of(state.layers, [&](const doc::Layer& saved) {
    const doc::Layer* l = d.layer(saved.name);
    return l != nullptr && !(*l == saved);
  });
}

// Puts every saved record back over the layer of its name; layers that no
// longer exist are not made again.
void put_back(doc::Drawing& d, const doc::LayerState& state) {
  // Layers added since the snapshot was taken have no record in it and stay as they are.
  for (const doc::Layer& saved : state.layers) {
    if (doc::Layer* l = d.layer_mut(saved.name)) *l = saved;
  }
}

}  // namespace

// [SECTION] Helpers

std::vector<std::string> name_patterns(const JsonValue& params) {
  std::vector<std::string> out = given_patterns(params);
  // Makes no names mean all views, which suits listing. The scripted delete calls given_patterns()
  // instead, so that it can see an empty list and refuse it.
  if (out.empty()) out.emplace_back("*");
  return out;
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.front() == '*') return false;
  // The limit counts characters, not bytes, so accented or non-Latin names get the same length.
  if (utf8_length(name) > 255) return false;
  // Among the refused characters are the comma and the asterisk, which name patterns use as
  // separator and wildcard.
  return name.find_first_of("<>/\\\":;?*|,=`") == std::string_view::npos;
}

std::string space_label(const doc::NamedView& view) {
  // There are three cases: no space at all is the model, an empty string is a paper view that
  // names no layout, and other text is the layout's name. paper_target() settles the second case
  // on restore.
  if (!view.space) return "Model";
  if (view.space->empty()) return "Paper space";
  return *view.space;
}

// [SECTION] Operations

std::expected<JsonValue, EngineError> save(Session& session, std::string_view name,
                                           std::optional<geom::Bounds2> window, bool snapshot) {
  if (!valid_name(name)) return refuse("\"" + std::string(name) + "\" is not a valid view name.");
  const DocState* doc = session.state();
  if (doc == nullptr) return std::unexpected(EngineError::no_document());
  const bool through_viewport = doc->active_viewport().has_value();
  // Work through an active viewport shows the model, so such a view is stored as a model view even
  // though a layout is current.
  const std::optional<std::string> space =
      through_viewport || !doc->layout ? std::nullopt : std::optional<std::string>(*doc->layout);
  geom::Vec2 center;
  double height = 0;
  double width = 0;
  if (window) {
    const geom::Vec2 a = window->min;
    const geom::Vec2 b = window->max;
    const bool finite = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y);
    // Writing the test as "not greater" also refuses a window whose minimum and maximum are
    // swapped, since its sides come out negative.
    if (!finite || !(b.x - a.x > kTinySide) || !(b.y - a.y > kTinySide)) return refuse("The window has no area.");
    center = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    height = b.y - a.y;
    width = b.x - a.x;
  } else {
    // restore() mirrors this choice with set_zoom_frame() and set_view(). The width is derived
    // from the aspect: a height of 10 at aspect 1.5 is saved as 15 wide.
    const View v = through_viewport ? doc->zoom_frame() : doc->view();
    const double aspect = through_viewport ? doc->zoom_aspect(pixel_ratio(session)) : pixel_ratio(session);
    center = v.center;
    height = v.height;
    width = aspect * v.height;
  }
  const doc::Drawing& before = *doc->drawing;
  const auto existing = std::ranges::find_if(*before.named_views,
                                             [&](const doc::NamedView& v) { return ascii_iequals(v.name, name); });
  // The old name is copied out here because the iterator belongs to the list as it was before the
  // drawing is taken for writing.
  const std::optional<std::string> old_name =
      existing != before.named_views->end() ? std::optional<std::string>(existing->name) : std::nullopt;

  auto d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  doc::Drawing& next = **d;
  std::optional<std::string> snap;
  if (snapshot) {
    snap = snapshot_name(name);
    std::vector<doc::LayerState>& states = next.layer_states.mut();
    // Erasing before adding keeps a single state under this name.
    std::erase_if(states, [&](const doc::LayerState& s) { return ascii_iequals(s.name, *snap); });
    // Copies the complete layer table, so later layer edits do not alter the snapshot.
    states.push_back(doc::LayerState{*snap, *next.layers});
  }
  if (old_name) {
    const std::string old_snap = snapshot_name(*old_name);
    // The two view names differ at most in case, so a snapshot taken just now has the old
    // snapshot's name, and erasing it here would lose the new one. The old state goes only when
    // the view is replaced without a snapshot.
    if (!(snap && ascii_iequals(*snap, old_snap))) {
      std::erase_if(next.layer_states.mut(), [&](const doc::LayerState& s) { return ascii_iequals(s.name, old_snap); });
    }
    std::erase_if(next.named_views.mut(), [&](const doc::NamedView& v) { return ascii_iequals(v.name, *old_name); });
  }
  doc::NamedView view{.name = std::string(name),
                      .layer_snapshot = snap,
                      .space = space,
                      .center_x = center.x,
                      .center_y = center.y,
                      .height = height,
                      .width = width,
                      .twist = 0};
  // A replaced view moves to the end of the list, because its old record was erased above.
  next.named_views.mut().push_back(std::move(view));
  const std::string message =
      "View \"" + std::string(name) + (old_name ? "\" replaced." : "\" saved.");
  return JsonValue(JsonObject{{"center", JsonArray{number_json(center.x), number_json(center.y)}},
                              {"height", number_json(height)},
                              {"message", message},
                              {"name", std::string(name)},
                              {"width", number_json(width)}});
}

std::expected<JsonValue, EngineError> restore(Session& session, std::string_view raw_name) {
  // Has to come first: the lines below dereference the drawing and the state without a test.
  if (!session.has_document()) return std::unexpected(EngineError::no_document());
  const std::string name(trim_white_space(raw_name));
  const doc::Drawing& d = *session.drawing();
  const auto found =
      std::ranges::find_if(*d.named_views, [&](const doc::NamedView& v) { return ascii_iequals(v.name, name); });
  if (found == d.named_views->end()) return refuse("Could not find view \"" + name + "\".");
  // A copy, because switching the layout or writing to the drawing below may leave `found`
  // pointing at old data.
  const doc::NamedView view = *found;
  // The height must be positive, as it sets the zoom. The width need only be finite, because the
  // larger of the two demands wins below.
  if (!std::isfinite(view.center_x) || !std::isfinite(view.center_y) || !std::isfinite(view.height) ||
      !(view.height > 0) || !std::isfinite(view.width)) {
    return refuse("View \"" + view.name + "\" has no area.");
  }
  const geom::Vec2 center{view.center_x, view.center_y};
  if (!view.space) {
    const DocState* doc = session.state();
    // With a viewport active the model is already in view, so the layout stays current and the
    // frame is applied to that viewport.
    if (doc->layout && !doc->active_viewport()) {
      auto switched = run_layout_set(session, JsonValue(JsonObject{{"name", "Model"}}));
      if (!switched) return std::unexpected(switched.error());
    }
    auto s = session.state_mut();
    if (!s) return std::unexpected(s.error());
    DocState& now = **s;
    const double aspect = std::max(now.zoom_aspect(pixel_ratio(session)), 1e-9);
    // Picks the height that fits the whole saved view into the present shape. A view 20 high and
    // 60 wide at aspect 2 needs max(20, 60 / 2) = 30. The floor on the aspect avoids a division by
    // zero.
    now.set_zoom_frame(View{center, std::max(view.height, view.width / aspect)});
  } else {
    const std::string target = paper_target(d, *session.state(), *view.space);
    // Tested before anything is switched, so a missing layout leaves the session where it was. An
    // empty target, from a drawing without layouts, is looked up here too.
    if (d.layout(target) == nullptr) {
      return refuse("View \"" + view.name + "\" belongs to layout \"" + target + "\", which does not exist.");
    }
    if (session.state()->layout != std::optional<std::string>(target)) {
      auto switched = run_layout_set(session, JsonValue(JsonObject{{"name", target}}));
      if (!switched) return std::unexpected(switched.error());
    }
    auto s = session.state_mut();
    if (!s) return std::unexpected(s.error());
    DocState& now = **s;
    // A paper view frames the sheet, so the active viewport is left before the view is set.
    now.active_vp.reset();
    const double aspect = std::max(pixel_ratio(session), 1e-9);
    now.set_view(View{center, std::max(view.height, view.width / aspect)});
  }
  std::string message = "View \"" + view.name + "\" restored.";
  if (view.layer_snapshot) {
    // Fetched again, since the layout switch above may have changed the drawing that the session
    // returns.
    const doc::Drawing& current = *session.drawing();
    const auto state = std::ranges::find_if(*current.layer_states, [&](const doc::LayerState& st) {
      return ascii_iequals(st.name, *view.layer_snapshot);
    });
    // Not an error: the view itself is already restored by now, so the message only adds a note.
    if (state == current.layer_states->end()) {
      message += " Its layer snapshot \"" + *view.layer_snapshot + "\" is missing.";
    } else if (differs(current, *state)) {
      // Copied before doc_mut(), because `state` points into the drawing as it was read, while
      // put_back() writes to the one taken for writing.
      const doc::LayerState saved = *state;
      auto w = session.doc_mut();
      if (!w) return std::unexpected(w.error());
      put_back(**w, saved);
      session.touch();
    }
  }
  return JsonValue(JsonObject{{"message", message}, {"name", view.name}});
}

std::expected<JsonValue, EngineError> remove(Session& session, std::span<const std::string> patterns) {
  if (!session.has_document()) return std::unexpected(EngineError::no_document());
  // Matched first: a delete that finds nothing leaves no copy and no undo
  // step behind.
  std::vector<std::string> matched;
  for (const doc::NamedView& v : *session.drawing()->named_views) {
    if (matches_any(patterns, v.name)) matched.push_back(v.name);
  }
  if (matched.empty()) return refuse("No matching views found.");
  auto d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  // An exact comparison is enough here, as `matched` holds the names just as they are stored.
  std::erase_if((*d)->named_views.mut(), [&](const doc::NamedView& v) {
    return std::ranges::find(matched, v.name) != matched.end();
  });
  // The snapshots go with their views; left behind, they would stay among the layer states with no
  // view to use them.
  std::erase_if((*d)->layer_states.mut(), [&](const doc::LayerState& s) {
    return std::ranges::any_of(matched, [&](const std::string& n) { return ascii_iequals(s.name, snapshot_name(n)); });
  });
  JsonArray deleted;
  for (const std::string& n : matched) deleted.emplace_back(n);
  return JsonValue(JsonObject{{"deleted", JsonValue(std::move(deleted))},
                              {"message", std::to_string(matched.size()) + " view(s) deleted."}});
}

std::expected<JsonValue, EngineError> list(const Session& session, std::span<const std::string> patterns) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::string message = "Saved views:";
  JsonArray views;
  for (const doc::NamedView& v : *d->named_views) {
    if (!matches_any(patterns, v.name)) continue;
    const std::size_t chars = utf8_length(v.name);
    // Pads by characters, not bytes, so that the space column lines up for non-ASCII names. "Plan"
    // gets 27 blanks and the separator; a name of 31 characters or more gets the separator alone.
    message += "\n  " + v.name + std::string(chars < 31 ? 31 - chars : 0, ' ') + " " + space_label(v);
    views.emplace_back(JsonObject{{"center", JsonArray{number_json(v.center_x), number_json(v.center_y)}},
                                  {"height", number_json(v.height)},
                                  {"layerSnapshot", v.layer_snapshot.has_value()},
                                  {"name", v.name},
                                  {"space", space_label(v)},
                                  {"width", number_json(v.width)}});
  }
  // Finding nothing is a normal answer here, while remove() treats it as an error.
  if (views.empty()) message += "\n  (none)";
  return JsonValue(JsonObject{{"message", message}, {"views", JsonValue(std::move(views))}});
}

// [SECTION] The scripted form

std::expected<JsonValue, EngineError> run_view(Session& session, const JsonValue& params) {
  const auto raw = commands::str_param(params, "option");
  // A call without an option lists the views, which changes nothing.
  const std::string option = raw ? ascii_lowercase(trim_white_space(*raw)) : std::string("list");
  if (option == "?" || option == "list") return list(session, name_patterns(params));
  if (option == "d" || option == "delete") {
    // An empty or blank pattern would stand for "*" and delete every view.
    const std::vector<std::string> patterns = given_patterns(params);
    if (patterns.empty()) return std::unexpected(commands::bad(kId, "`names` is required"));
    return remove(session, patterns);
  }
  if (option == "e" || option == "settings") {
    // Without a boolean flag the setting stays as it is and is only reported, so the same option
    // also serves to read it.
    if (const JsonValue* v = params.is_object() ? params.find("layerSnapshot") : nullptr; v && v->is_bool()) {
      session.settings.viewLayerSnapshot = *v->if_bool();
    }
    return JsonValue(JsonObject{{"layerSnapshot", session.settings.viewLayerSnapshot}});
  }
  if (option == "o" || option == "orthographic") {
    return refuse("Orthographic views are not available yet: Kavrel views are 2D.");
  }
  if (option == "r" || option == "restore") {
    const auto name = commands::str_param(params, "name");
    if (!name) return std::unexpected(commands::bad(kId, "`name` is required"));
    return restore(session, *name);
  }
  const bool windowed = option == "w" || option == "window";
  if (windowed || option == "s" || option == "save") {
    const auto name = commands::str_param(params, "name");
    if (!name) return std::unexpected(commands::bad(kId, "`name` is required"));
    const JsonValue* p1v = params.find("p1");
    const JsonValue* p2v = params.find("p2");
    const auto p1 = p1v != nullptr ? commands::point_value(*p1v) : std::nullopt;
    const auto p2 = p2v != nullptr ? commands::point_value(*p2v) : std::nullopt;
    std::optional<geom::Bounds2> window;
    // Two points also make `save` store a window. Without them `save` takes the current view,
    // while `window` is refused.
    if (p1 && p2) {
      window = geom::Bounds2{{std::min(p1->x, p2->x), std::min(p1->y, p2->y)},
                             {std::max(p1->x, p2->x), std::max(p1->y, p2->y)}};
    } else if (windowed) {
      return std::unexpected(commands::bad(kId, "`p1` and `p2` (the window) are required"));
    }
    const JsonValue* flag = params.find("layerSnapshot");
    // A flag in the call overrides the session setting for this save only.
    const bool snapshot = flag != nullptr && flag->is_bool() ? *flag->if_bool() : session.settings.viewLayerSnapshot;
    // The name is trimmed as in restore(), which could not find a name stored with outer blanks.
    return save(session, trim_white_space(*name), window, snapshot);
  }
  return std::unexpected(commands::bad(kId, "option must be save, window, restore, delete, list or settings"));
}

}  // namespace kavrel::commands::view::named_views
