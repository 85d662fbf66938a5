// The application's dock workspace: panel identities, policy, the default
// arrangement, hidden panels with their saved places, and the JSON form.
#include "ui/app/dock_workspace.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/json.hpp"
#include "ui/app/ui_state.hpp"
#include "velko/docking/model_json.hpp"
#include "velko/json.hpp"

// Changes to the workspace are made on a copy, checked by validate and moved into place when they
// hold, so a refused change leaves the old arrangement whole. A panel is in the layout, in the
// hidden list with the place it left, or in neither. Requests arrive as JSON at command, which
// brings the layout in line with the two visibility flags through sync, reads the request into an
// action, applies it and writes the flags back from the result. to_json and from_json carry the
// same state out and in.
template class velko::Layout<kavrel::ui::Panel>;

namespace kavrel::ui {

namespace {

// Indexed by the value of Panel, here and in the casts back from an index, so the order must
// follow the enumerators: "layers" stands at 3 and is read as the panel of value 3. These names
// are also the JSON form, so renaming one makes stored layouts with the old name unreadable.
constexpr std::array<std::string_view, 6> kPanelNames{"canvas",     "toolSets",   "quickCalc",
                                                      "layers",     "properties", "externalReferences"};
// Same order as the names above. These are keys for translation: the dock area passes them through
// i18n::t before showing them.
constexpr std::array<std::string_view, 6> kPanelTitles{"Drawing", "Tool Sets",  "QuickCalc",
                                                       "Layers",  "Properties", "External References"};

}  // namespace

std::string_view panel_json_name(Panel panel) { return kPanelNames[static_cast<std::size_t>(panel)]; }
std::string_view panel_title(Panel panel) { return kPanelTitles[static_cast<std::size_t>(panel)]; }

// The match is exact, case included: "layers" is found, "Layers" is an unknown panel.
std::expected<Panel, std::string> parse_panel(std::string_view text) {
  for (std::size_t i = 0; i < kPanelNames.size(); ++i) {
    if (kPanelNames[i] == text) return static_cast<Panel>(i);
  }
  return std::unexpected("Unknown panel: " + std::string(text));
}

}  // namespace kavrel::ui

velko::json::Value velko::json::Json<kavrel::ui::Panel>::write(kavrel::ui::Panel p) {
  return Value(std::string(kavrel::ui::panel_json_name(p)));
}

std::expected<kavrel::ui::Panel, std::string> velko::json::Json<kavrel::ui::Panel>::read(const Value& v) {
  // Gives the position in kPanelNames, which the cast below turns into the panel.
  auto i = read::unit_enum(v, kavrel::ui::kPanelNames);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<kavrel::ui::Panel>(*i);
}

namespace kavrel::ui::docking {

namespace {

using velko::DockError;
using Node = velko::Node<Panel>;

std::string text(DockError e) { return std::string(velko::message(e)); }

// Does any tab group other than the canvas's own, or any stack, hold the canvas?
std::optional<std::string> canvas_group_rule(const Node& node) {
  // A message means the rule is broken, nullopt that this subtree keeps it. The first side's
  // message wins, and the second side is then not looked at.
  if (const auto* split = std::get_if<Node::Split>(&node.kind)) {
    if (auto e = canvas_group_rule(*split->first)) return e;
    return canvas_group_rule(*split->second);
  }
  if (const auto* tabs = std::get_if<Node::Tabs>(&node.kind)) {
    const bool has = std::find(tabs->panels.begin(), tabs->panels.end(), Panel::Canvas) != tabs->panels.end();
    // Alone in its group the canvas is fine, which is how the default arrangement holds it.
    if (has && tabs->panels.size() > 1) return "The document view cannot share a tab group";
    return std::nullopt;
  }
  const auto& stack = std::get<Node::Stack>(node.kind);
  for (const auto& e : stack.entries) {
    if (e.panel == Panel::Canvas) return "The document view cannot be collapsed";
  }
  return std::nullopt;
}

void drop_hidden(std::vector<Hidden>& hidden, Panel panel) {
  std::erase_if(hidden, [panel](const Hidden& h) { return h.first == panel; });
}

bool in_hidden(const std::vector<Hidden>& hidden, Panel panel) {
  return std::any_of(hidden.begin(), hidden.end(), [panel](const Hidden& h) { return h.first == panel; });
}


// The nesting the JSON reader takes: at most 127 containers one in another.
constexpr int kReaderDepth = 128;

// What the docking library's writer and our JSON reader make of `v` through
// text (members in byte order of their keys, a repeated key's last value;
// a float the number its shortest decimal reads back as; nothing nested
// deeper than the reader takes), made without the text: that round trip was
// most of the time a snapshot of the interface state took, every frame.
// Takes `v` apart.
std::optional<JsonValue> reader_value(velko::json::Value& v, int depth) {
  using velko::json::Array;
  using velko::json::Object;
  if (v.is_null()) return JsonValue(nullptr);
  if (const auto* b = std::get_if<bool>(&v.data)) return JsonValue(*b);
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) return JsonValue(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&v.data)) return JsonValue(*u);
  if (const auto* d = std::get_if<double>(&v.data)) return JsonValue(*d);  // not finite: null, as written
  if (auto* text = std::get_if<std::string>(&v.data)) return JsonValue(std::move(*text));
  // Plain values returned above cost no depth. Starting from 128, the first container leaves 127
  // and the 127th leaves 1; the 128th reaches 0 and fails the whole conversion. The count is
  // passed by value, so siblings do not add up.
  if (--depth == 0) return std::nullopt;
  if (auto* items = std::get_if<Array>(&v.data)) {
    JsonArray out;
    out.reserve(items->size());
    for (velko::json::Value& item : *items) {
      auto one = reader_value(item, depth);
      if (!one) return std::nullopt;
      out.push_back(std::move(*one));
    }
    return JsonValue(std::move(out));
  }
  auto& members = std::get<Object>(v.data);
  // The sort must be stable: equal keys keep their written order, so the last of a run is the
  // value that counts.
  std::stable_sort(members.begin(), members.end(),
                   [](const velko::json::Member& a, const velko::json::Member& b) { return a.key < b.key; });
  std::vector<JsonMember> out;
  out.reserve(members.size());
  for (std::size_t k = 0; k < members.size(); ++k) {
    // Keys b, a, b sort to a, b, b; the first b is skipped here and the second, written last, is
    // kept.
    if (k + 1 < members.size() && members[k + 1].key == members[k].key) continue;
    auto one = reader_value(members[k].value, depth);
    if (!one) return std::nullopt;
    out.push_back(JsonMember{std::move(members[k].key), std::move(*one)});
  }
  return JsonValue(JsonObject::from_members(std::move(out)));
}

}  // namespace

velko::Permissions permissions(const Panel& panel) {
  // With all four refused, requests that go through apply_with_permissions cannot close or move
  // the document view away.
  if (panel == Panel::Canvas) return {false, false, false, false};
  return {};
}

velko::SizeLimits panel_limits(const Panel& panel) {
  switch (panel) {
    case Panel::Canvas:
      return {300, 180, 1000000, 1000000};
    case Panel::ToolSets:
      return {220, 150, 480, 1000000};
    case Panel::QuickCalc:
      return {240, 160, 600, 1000000};
    case Panel::Layers:
    case Panel::Properties:
    case Panel::ExternalReferences:
      return {220, 100, 720, 1000000};
  }
  // Each panel needs a case above: a value that falls through to here is undefined behaviour.
  std::unreachable();
}

Workspace Workspace::default_workspace() {
  using velko::SplitAxis;
  using velko::SplitSize;
  // The stack's heights are shares of its height: Layers gets what its
  // tools and pickers need (its list folded), Properties the rest, a dozen
  // rows of one selected object on a 1280 by 800 screen.
  Node stack{Node::Stack{{{Panel::Layers, true, kLayersShare}, {Panel::Properties, true, kPropertiesShare}}}};
  // Built from the inside out, as each node is moved into its parent. In an area 1280 wide the
  // tool sets take 220 and the stack 300, which leaves the canvas 760 less the separators.
  // QuickCalc and External References are not placed; set_visible opens them beside the canvas
  // when first asked for.
  Node canvas{Node::Tabs{{Panel::Canvas}, 0}};
  Node right{Node::Split{SplitAxis::Horizontal, SplitSize::fixed_second(300), std::move(canvas), std::move(stack)}};
  Node tools{Node::Tabs{{Panel::ToolSets}, 0}};
  Workspace w;
  w.layout.root = Node{Node::Split{SplitAxis::Horizontal, SplitSize::fixed_first(220), std::move(tools), std::move(right)}};
  return w;
}

std::expected<void, std::string> Workspace::validate() const {
  // The library's own rules come first; the checks after it add what this application demands of
  // the canvas and the hidden list.
  if (auto ok = layout.validate(); !ok) return std::unexpected(text(ok.error()));
  if (!layout.contains(Panel::Canvas) || hidden.size() > 6) {
    return std::unexpected(std::string("The panel layout must contain its document view and bounded hidden panels"));
  }
  for (const auto& f : layout.floating) {
    if (std::find(f.panels.begin(), f.panels.end(), Panel::Canvas) != f.panels.end()) {
      return std::unexpected(std::string("The document view cannot float"));
    }
  }
  if (layout.root) {
    if (auto e = canvas_group_rule(*layout.root)) return std::unexpected(std::move(*e));
  }
  for (std::size_t i = 0; i < hidden.size(); ++i) {
    const auto& [panel, where] = hidden[i];
    // Looks at the entries before this one, so of two equal entries the second is reported.
    const bool earlier = std::any_of(hidden.begin(), hidden.begin() + static_cast<std::ptrdiff_t>(i),
                                     [p = panel](const Hidden& h) { return h.first == p; });
    if (panel == Panel::Canvas || layout.contains(panel) || earlier) {
      return std::unexpected(std::string("A hidden panel has an invalid or duplicate identity"));
    }
    // Joining the canvas's group would break the rule that it stands alone there; a place split
    // off beside the canvas is allowed.
    if (where.anchor == Panel::Canvas && where.placement.joins_group()) {
      return std::unexpected(std::string("A hidden panel cannot restore over the document view"));
    }
    // Each saved place is tried on a fresh copy of the layout, independent of the other hidden
    // panels. A missing destination is accepted, since the anchor may be hidden itself;
    // set_visible deals with that when the panel comes back.
    Layout trial = layout;
    if (auto ok = trial.restore(panel, where); !ok && ok.error() != DockError::MissingDestination) {
      return std::unexpected(text(ok.error()));
    }
  }
  return {};
}

std::expected<void, std::string> Workspace::apply(const Action& action) {
  // Starting from a valid state means that a failure further down comes from the action.
  if (auto ok = validate(); !ok) return ok;
  Workspace copy = *this;
  // An opened panel must leave the hidden list, or the final validate would find it in both places
  // and refuse.
  if (const auto* open = std::get_if<Action::Open>(&action.kind)) drop_hidden(copy.hidden, open->panel);
  if (const auto* open_at = std::get_if<Action::OpenAt>(&action.kind)) drop_hidden(copy.hidden, open_at->panel);
  if (const auto* close = std::get_if<Action::Close>(&action.kind)) {
    // The place has to be read before the layout carries out the close, as the panel has no
    // location afterwards. If the close is then refused, as for the canvas, the copy goes and the
    // new hidden entry with it.
    auto where = copy.layout.location(close->panel);
    if (!where) return std::unexpected(text(where.error()));
    drop_hidden(copy.hidden, close->panel);
    copy.hidden.emplace_back(close->panel, std::move(*where));
  }
  if (auto ok = copy.layout.apply_with_permissions(action, permissions); !ok) return std::unexpected(text(ok.error()));
  // Checked again because an action the library accepts can still break a rule of the application,
  // such as a panel moved into the canvas's tab group.
  if (auto ok = copy.validate(); !ok) return ok;
  *this = std::move(copy);
  return {};
}

std::expected<void, std::string> Workspace::set_visible(Panel panel, bool visible) {
  // Asking for the state that already holds changes nothing and skips validation, which keeps the
  // repeated calls from sync cheap.
  if (layout.contains(panel) == visible) return {};
  if (!visible) return apply(Action{Action::Close{panel}});
  if (auto ok = validate(); !ok) return ok;
  Workspace copy = *this;
  std::optional<Location> saved;
  for (const Hidden& h : copy.hidden) {
    if (h.first == panel) {
      saved = h.second;
      break;
    }
  }
  // Removed before the panel is placed, for the final validate, and also so that the recursion
  // below ends: each level takes one entry off the list. If Layers and Properties name each other
  // as anchors, showing Layers removes it first, and Properties then finds its anchor neither
  // shown nor hidden and does not recurse.
  drop_hidden(copy.hidden, panel);
  bool placed = false;
  if (saved) {
    if (saved->anchor && !copy.layout.contains(*saved->anchor) && in_hidden(copy.hidden, *saved->anchor)) {
      // The panel returns next to its anchor, so a hidden anchor is shown first. Showing one panel
      // can thus bring back a second.
      if (auto ok = copy.set_visible(*saved->anchor, true); !ok) return ok;
    }
    placed = copy.layout.restore(panel, *saved).has_value();
  }
  // Reached with no saved place or with one that can no longer be restored: the panel opens at the
  // side of the canvas, which validate guarantees to be in the layout.
  if (!placed) {
    const velko::Zone side = panel == Panel::ToolSets ? velko::Zone::Left : velko::Zone::Right;
    Action open{Action::OpenAt{panel, Panel::Canvas, velko::Placement<Panel>::split(side)}};
    if (auto ok = copy.layout.apply_with_permissions(open, permissions); !ok) return std::unexpected(text(ok.error()));
  }
  if (auto ok = copy.validate(); !ok) return ok;
  *this = std::move(copy);
  return {};
}

// Both steps work on one copy, so a panel that cannot be activated is not left shown.
std::expected<void, std::string> Workspace::reveal_panel(Panel panel) {
  Workspace copy = *this;
  if (auto ok = copy.set_visible(panel, true); !ok) return ok;
  if (auto ok = copy.apply(Action{Action::Activate{panel}}); !ok) return ok;
  *this = std::move(copy);
  return {};
}

// Steps taken before a failure stay in w, so callers pass a copy of the state. With the layout
// already in line with the flags nothing changes, which lets the dock area call this in each
// frame.
std::expected<void, std::string> sync(Workspace& w, bool show_toolsets, bool show_palettes) {
  if (auto ok = w.set_visible(Panel::ToolSets, show_toolsets); !ok) return ok;
  if (!show_palettes) {
    for (Panel p : {Panel::Layers, Panel::Properties}) {
      // The close is applied just to panels in the layout, as one that is absent has no location
      // to save and would give an error.
      if (!w.layout.contains(p)) continue;
      if (auto ok = w.apply(Action{Action::Close{p}}); !ok) return ok;
    }
    return {};
  }
  // One flag stands for both palettes, and either of them satisfies it: a user who closed Layers
  // alone does not get it back on the next call.
  if (w.layout.contains(Panel::Layers) || w.layout.contains(Panel::Properties)) return {};
  // The reverse of the closing order above: Layers was closed while Properties still stood, so its
  // saved place can refer to Properties, which must be back first.
  if (auto ok = w.set_visible(Panel::Properties, true); !ok) return ok;
  return w.set_visible(Panel::Layers, true);
}

JsonValue Workspace::to_json() const {
  velko::json::Value v = velko::json::Value(velko::json::Object{
      {"layout", velko::json::Json<Layout>::write(layout)},
      {"hidden", velko::json::Json<std::vector<Hidden>>::write(hidden)},
  });
  // The outer object counts as the first container. A layout nested too deeply for the reader
  // becomes null as a whole, not a shortened tree.
  return reader_value(v, kReaderDepth).value_or(JsonValue(nullptr));
}

std::expected<Workspace, std::string> Workspace::from_json(const JsonValue& value) {
  auto v = velko::json::parse(kavrel::to_json(value));
  if (!v) return std::unexpected(std::move(v.error()));
  // Reads the shape of the data; whether the arrangement is allowed is for validate to decide,
  // which the dock area calls before it draws.
  Workspace w = default_workspace();
  // An empty array stands for the default arrangement.
  if (const auto* a = v->as_array(); a && a->empty()) return w;
  static constexpr velko::json::read::Field kFields[] = {{"layout", true}, {"hidden", true}};
  std::string error;
  auto r = velko::json::read::record(*v, {kFields, "struct Workspace", 1},
                                     [&](std::size_t i, const velko::json::Value& f) -> std::expected<void, std::string> {
                                       // The index is the position in kFields, 0 for the layout
                                       // and 1 for the hidden list, so the two must change
                                       // together.
                                       if (i == 0) {
                                         auto l = velko::json::Json<Layout>::read(f);
                                         if (!l) return std::unexpected(std::move(l.error()));
                                         w.layout = std::move(*l);
                                         return {};
                                       }
                                       auto h = velko::json::Json<std::vector<Hidden>>::read(f);
                                       if (!h) return std::unexpected(std::move(h.error()));
                                       w.hidden = std::move(*h);
                                       return {};
                                     });
  if (!r) return std::unexpected(std::move(r.error()));
  return w;
}

}  // namespace kavrel::ui::docking

// [SECTION] Dock requests


namespace kavrel::ui::docking {

namespace {

using Err = std::unexpected<std::string>;
using Placement = velko::Placement<Panel>;

std::expected<Panel, std::string> panel_arg(const JsonValue& args, std::string_view key) {
  const JsonValue* v = args.find(key);
  const auto text = v ? v->as_string() : std::nullopt;
  // A missing key and a value that is not a string give the same message; an unknown name gets the
  // one from parse_panel.
  if (!text) return std::unexpected(std::string(key) + " is required");
  return parse_panel(*text);
}

// An argument read through the docking library's JSON form.
template <class T>
std::expected<T, std::string> typed_arg(const JsonValue& v) {
  return velko::json::from_text<T>(kavrel::to_json(v));
}

std::expected<velko::Rect, std::string> rect_arg(const JsonValue& args) {
  const JsonValue* v = args.find("rect");
  const JsonArray* a = v ? v->if_array() : nullptr;
  if (a == nullptr || a->size() != 4) return std::unexpected(std::string("rect must be [x,y,width,height]"));
  velko::Rect r{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto n = (*a)[i].as_f64();
    // The finite test is needed beside the range: a comparison with NaN is false, so NaN would
    // pass the bound alone.
    if (!n || !std::isfinite(*n) || std::fabs(*n) > 1000000.0)
      return std::unexpected(std::string("rect values must be finite and bounded"));
    r[i] = static_cast<float>(*n);
  }
  return r;
}

std::expected<Placement, std::string> placement_arg(const JsonValue& args) {
  static constexpr std::pair<std::string_view, velko::Zone> kZones[] = {{"center", velko::Zone::Center},
                                                                        {"left", velko::Zone::Left},
                                                                        {"right", velko::Zone::Right},
                                                                        {"top", velko::Zone::Top},
                                                                        {"bottom", velko::Zone::Bottom}};
  // Stays the zone when the request gives none as a string.
  velko::Zone zone = velko::Zone::Center;
  const JsonValue* z = args.find("zone");
  if (auto text = z ? z->as_string() : std::nullopt) {
    const auto* it = std::find_if(std::begin(kZones), std::end(kZones), [&](const auto& e) { return e.first == *text; });
    if (it == std::end(kZones)) return std::unexpected(std::string("zone must be center, left, right, top or bottom"));
    zone = it->second;
  }
  const JsonValue* before = args.find("before");
  if (zone != velko::Zone::Center) {
    // Tests presence, not value: zone "left" with before null is refused too.
    if (before != nullptr) return std::unexpected(std::string("before only applies to a center move"));
    return Placement::split(zone);
  }
  // At the center, before has three meanings: absent gives the plain center placement, null a tab
  // with no panel named, and a panel ID a tab placed by that panel.
  if (before == nullptr) return Placement::split(velko::Zone::Center);
  if (before->is_null()) return Placement::tab();
  const auto text = before->as_string();
  if (!text) return std::unexpected(std::string("before must be a panel ID or null"));
  auto p = parse_panel(*text);
  if (!p) return std::unexpected(std::move(p.error()));
  return Placement::tab(*p);
}

// The action a request names, or the operation "open" (none).
std::expected<std::optional<Action>, std::string> read_request(const JsonValue& args) {
  const JsonObject* obj = args.if_object();
  if (obj == nullptr || obj->size() == 0) return std::unexpected(std::string("operation is required"));
  // A complete action, the form the dock area sends, takes precedence: an operation beside it is
  // not read.
  if (const JsonValue* a = args.find("action")) {
    auto action = typed_arg<Action>(*a);
    if (!action) return std::unexpected(std::move(action.error()));
    return std::optional<Action>(std::move(*action));
  }
  const JsonValue* op_value = args.find("operation");
  const auto op = op_value ? op_value->as_string() : std::nullopt;
  if (!op) return std::unexpected(std::string("operation is required"));
  // Handled before the panel is read, because a split is found by its path and has no panel
  // argument.
  if (*op == "resizeSplit") {
    const JsonValue* path = args.find("path");
    if (path == nullptr) return std::unexpected(std::string("path is required"));
    auto p = typed_arg<std::vector<bool>>(*path);
    if (!p) return std::unexpected(std::move(p.error()));
    const JsonValue* size = args.find("size");
    if (size == nullptr) return std::unexpected(std::string("size is required"));
    auto s = typed_arg<velko::SplitSize>(*size);
    if (!s) return std::unexpected(std::move(s.error()));
    return std::optional<Action>(Action{Action::ResizeSplit{std::move(*p), *s}});
  }
  // The remaining operations all need a panel, so an unknown operation without one reports the
  // missing panel, not the operation.
  auto panel = panel_arg(args, "panel");
  if (!panel) return std::unexpected(std::move(panel.error()));
  // Success with no action inside: command reveals the panel itself, since a saved place and
  // activation take more than one action.
  if (*op == "open") return std::optional<Action>();
  if (*op == "close") return std::optional<Action>(Action{Action::Close{*panel}});
  if (*op == "activate") return std::optional<Action>(Action{Action::Activate{*panel}});
  if (*op == "float" || *op == "moveFloating") {
    auto r = rect_arg(args);
    if (!r) return std::unexpected(std::move(r.error()));
    if (*op == "float") return std::optional<Action>(Action{Action::Float{*panel, *r}});
    return std::optional<Action>(Action{Action::MoveFloating{*panel, *r}});
  }
  if (*op == "move") {
    auto target = panel_arg(args, "target");
    if (!target) return std::unexpected(std::move(target.error()));
    auto placement = placement_arg(args);
    if (!placement) return std::unexpected(std::move(placement.error()));
    return std::optional<Action>(Action{Action::Move{*panel, *target, std::move(*placement)}});
  }
  if (*op == "resizeStack") {
    const JsonValue* h = args.find("height");
    if (h == nullptr) return std::unexpected(std::string("height is required"));
    // Null is passed on as no height, which differs from leaving the key out, an error above.
    if (h->is_null()) return std::optional<Action>(Action{Action::ResizeStack{*panel, std::nullopt}});
    const auto n = h->as_f64();
    if (!n || !std::isfinite(*n) || *n < 0.0 || *n > 1000000.0)
      return std::unexpected(std::string("height must be finite and bounded"));
    return std::optional<Action>(Action{Action::ResizeStack{*panel, static_cast<float>(*n)}});
  }
  if (*op == "setStackOpen") {
    const JsonValue* o = args.find("open");
    const auto open = o ? o->as_bool() : std::nullopt;
    if (!open) return std::unexpected(std::string("open must be a boolean"));
    return std::optional<Action>(Action{Action::SetStackOpen{*panel, *open}});
  }
  return std::unexpected(std::string(
      "operation must be open, close, activate, float, move, moveFloating, resizeSplit, setStackOpen or resizeStack"));
}

}  // namespace

std::expected<JsonValue, std::string> command(UiState& state, bool reset, const JsonValue& args) {
  // The state is written at the end, so an early return leaves the arrangement and both flags as
  // they were.
  Workspace copy = state.docking;
  if (reset) {
    // A reset ignores the arguments and the current flags; the flags are set from the default
    // arrangement below, so both come out true.
    copy = Workspace::default_workspace();
  } else {
    // The flags may have changed since the layout was last drawn; the action must meet the
    // arrangement they ask for.
    if (auto ok = sync(copy, state.show_toolsets, state.show_palettes); !ok) return std::unexpected(ok.error());
    if (auto ok = copy.validate(); !ok) return std::unexpected(ok.error());
    auto request = read_request(args);
    if (!request) return std::unexpected(std::move(request.error()));
    std::expected<void, std::string> done;
    // The outer result was checked above; this tests the optional inside it, which is empty for
    // "open".
    if (*request) {
      done = copy.apply(**request);
    } else {
      // read_request has already parsed this same argument for "open", so the result holds a
      // panel.
      auto panel = panel_arg(args, "panel");
      done = copy.reveal_panel(*panel);
    }
    if (!done) return std::unexpected(std::move(done.error()));
  }
  // The flags follow the layout, or the next sync would undo the request: with Tool Sets closed
  // and its flag still true, it would open again.
  state.show_toolsets = copy.layout.contains(Panel::ToolSets);
  state.show_palettes = copy.layout.contains(Panel::Layers) || copy.layout.contains(Panel::Properties);
  state.docking = std::move(copy);
  return JsonValue(JsonObject{{"docking", state.docking.to_json()}});
}

}  // namespace kavrel::ui::docking
