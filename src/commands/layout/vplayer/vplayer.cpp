// The typed VPLAYER command.
//
// Call flow:
//   Options ─► ? ─► (the active viewport listed) | ListPick ─► Options
//           ├► Color ─► ColorName (─► TrueColor) ─► LayerNames
//           ├► Freeze/Thaw/Reset ─► LayerNames ─► ViewportScope
//           │      ViewportScope ─► All/Current/Except current ─► apply ─► Options
//           │                    └► Select ─► PickViewports ─► apply ─► Options
//           ├► Newfrz ─► NewFrozen ─► layer.new + freeze everywhere ─► Options
//           └► Vpvisdflt ─► DefaultNames ─► DefaultOption ─► layer.set ─► Options
//   Enter at Options ends the command.
#include "commands/layout/vplayer/vplayer.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/comma_pieces.hpp"
#include "commands/layer/prompts.hpp"
#include "commands/layout/layout.hpp"
#include "commands/layout/viewports/machines.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout {

namespace {

// Passed to comma_pieces as its bound when the text typed at Newfrz is split into names.
constexpr std::size_t kMaxNewLayers = 1000;

// Where this file returns such an error, stage_ has not been changed yet, so the machine still
// stands at the question that was answered wrongly.
std::unexpected<EngineError> vpl_error(std::string text) {
  return std::unexpected(EngineError::message(std::move(text)));
}

// Enter is accepted at every prompt because each stage gives it a meaning: it ends the command at
// Options, takes a default, closes a pick, or falls back to Options.
Accept vpl_accept(bool point, bool text) {
  Accept a;
  a.point = point;
  a.text = text;
  a.enter = true;
  return a;
}

// A keyword counts as text too, so a word that arrives as a keyword can still serve as a layer or
// colour name. Enter and points give none, which the callers treat as no answer.
std::optional<std::string> vpl_text(const Input& in) {
  if (const auto* t = in.as<Input::Text>()) return t->text;
  if (const auto* k = in.as<Input::Keyword>()) return k->word;
  return std::nullopt;
}

// Runs a layer row's scripted form directly; a failure is echoed per name.
bool vpl_layer_call(Session& session, std::string_view id, const std::string& name, bool frozen) {
  // A missing row and a row without a scripted form both become an unknown-command error, so they
  // are reported through the same echo as a failed run.
  const CommandSpec* row = session.registry.find(id);
  std::expected<JsonValue, EngineError> r =
      row != nullptr && row->run != nullptr
          ? row->run(session, JsonValue(JsonObject{{"name", name}, {"newVpFreeze", frozen}}))
          : std::expected<JsonValue, EngineError>(std::unexpected(EngineError::unknown_command(std::string(id))));
  // The error stops here instead of being returned: the loops over several names go on with the
  // next one, and Newfrz uses the result to keep only the names that worked.
  if (!r) session.echo("Layer \"" + name + "\": " + message_of(r.error()));
  return r.has_value();
}

// None without a drawing state or an active viewport. The answer decides whether ? lists at once,
// and whether Current and Except current are offered.
std::optional<doc::Handle> active_handle(const Session& session) {
  const DocState* doc = session.state();
  if (doc == nullptr) return std::nullopt;
  const std::optional<ActiveViewport> a = doc->active_viewport();
  if (!a) return std::nullopt;
  return a->handle;
}

// Keeps the order of layout_viewports. If that call fails the list is simply empty, and apply()
// then sends nothing.
std::vector<doc::Handle> usable_handles(const Session& session) {
  std::vector<doc::Handle> out;
  if (auto list = layout_viewports(session)) {
    for (const ViewportRef& v : *list) out.push_back(v.first);
  }
  return out;
}

}  // namespace

JsonValue vplayer::color_value(const color::Color& c) {
  switch (c.kind()) {
    case color::Color::Kind::Index:
      return JsonValue(static_cast<std::uint64_t>(c.index()));
    case color::Color::Kind::True: {
      const color::Rgb rgb = c.rgb();
      // A colour with the parts 255, 128 and 0 becomes the text "255,128,0".
      return JsonValue(std::to_string(rgb.r) + "," + std::to_string(rgb.g) + "," + std::to_string(rgb.b));
    }
    // color_text() refuses ByLayer and ByBlock, so the Color option never sends null for them;
    // this branch serves other callers of the function.
    default:
      return JsonValue(nullptr);
  }
}

std::optional<doc::Handle> vplayer::viewport_at(const Session& session, geom::Vec2 p) {
  const DocState* doc = session.state();
  if (doc == nullptr) return std::nullopt;
  if (const std::optional<ActiveViewport> a = doc->active_viewport()) {
    const doc::Viewport& vp = a->viewport;
    // Sheet units per model unit. A viewport 100 high that shows 50 model units gives k = 2; with
    // its centre at (200,150) and the view centre at (10,10), the model point (15,12) lands on the
    // sheet at (210,154).
    const double k = vp.height / vp.view_height;
    // Both coordinates are worked out from the old p before it is overwritten, so the order inside
    // the braces does not matter.
    p = {vp.center.x + (p.x - vp.view_center.x) * k, vp.center.y + (p.y - vp.view_center.y) * k};
  }
  // The qualifier is needed: inside this function the plain name finds vplayer::viewport_at
  // itself, and the call would recurse without end.
  return layout::viewport_at(session, p);
}

// Refuses to start without a layout by finishing normally: the user sees the message, and the
// caller gets Done, not an error. A session without a drawing state gets the same answer.
std::expected<Step, EngineError> VplayerM::begin(Session& session) {
  const DocState* doc = session.state();
  if (doc == nullptr || !doc->layout) {
    session.echo("** Command not allowed in Model Tab ** (switch to a layout first)");
    return Step::Done;
  }
  return Step::Continue;
}

Prompt VplayerM::prompt(const Session& session) const {
  switch (stage_) {
    case Stage::Options:
      // input() and scope() compare these keywords letter for letter, here and in the stages
      // below, so a changed spelling has to be changed in both places.
      return Prompt::ask("Enter an option", vpl_accept(false, false))
          .kw({"?", "Color", "Freeze", "Thaw", "Reset", "Newfrz", "Vpvisdflt"});
    case Stage::ListPick:
      return Prompt::ask("Select a viewport", vpl_accept(true, false));
    case Stage::ColorName:
      return Prompt::ask("Enter color name or number (1-255)", vpl_accept(false, true)).kw({"Truecolor"});
    case Stage::TrueColor:
      return Prompt::ask("Red, Green, Blue", vpl_accept(false, true));
    case Stage::LayerNames: {
      // The last branch stands for Action::Color. A new action would silently get the colour
      // wording unless it is added here.
      const char* what = action_ == Action::Freeze  ? "to freeze"
                         : action_ == Action::Thaw  ? "to thaw"
                         : action_ == Action::Reset ? "to reset"
                                                    : "to change color";
      return Prompt::ask(std::string("Enter layer name(s) ") + what, vpl_accept(false, true));
    }
    case Stage::ViewportScope:
      // Asked anew for each prompt, with the same test scope() uses, so the default shown as
      // Current matches what Enter does there.
      if (active_handle(session)) {
        return Prompt::ask("Enter an option", vpl_accept(false, false))
            .kw({"All", "Select", "Current", "Except current"})
            .with_default("Current");
      }
      return Prompt::ask("Enter an option", vpl_accept(false, false)).kw({"All", "Select"});
    case Stage::PickViewports:
      return Prompt::ask("Select viewports", vpl_accept(true, false));
    case Stage::NewFrozen:
      return Prompt::ask("Enter name(s) of new layers frozen in all viewports", vpl_accept(false, true));
    case Stage::DefaultNames:
      return Prompt::ask("Enter layer name(s) to change default viewport visibility", vpl_accept(false, true));
    case Stage::DefaultOption:
      return Prompt::ask("Enter a default viewport visibility option", vpl_accept(false, false))
          .kw({"Frozen", "Thawed"})
          .with_default("Thawed");
  }
  // Every stage returns inside the switch; this only gives the function a value for a stage_
  // outside the enumeration.
  return Prompt::ask("Enter an option", vpl_accept(false, false));
}

// Serves both ColorName and TrueColor, so the two prompts accept the same spellings and differ
// only in their wording. Enter abandons the colour and returns to the options.
std::expected<Step, EngineError> VplayerM::color_text(const Input& in) {
  if (in.is<Input::Enter>()) {
    stage_ = Stage::Options;
    return Step::Continue;
  }
  const std::optional<std::string> text = vpl_text(in);
  // Without text, as after a picked point, nothing is parsed and the empty result fails the same
  // test as an unreadable colour.
  const std::optional<color::Color> c = text ? color::Color::parse(*text) : std::nullopt;
  // ByLayer and ByBlock may parse well, but color_value() would turn them into null, which is no
  // colour of its own to give a layer.
  if (!c || c->kind() == color::Color::Kind::ByLayer || c->kind() == color::Color::Kind::ByBlock) {
    return vpl_error("Requires a color name, a number from 1 to 255 or Red,Green,Blue.");
  }
  // Stored now and read much later: apply() needs the colour and the action only after the layer
  // names and the viewports have been asked for.
  color_ = *c;
  action_ = Action::Color;
  stage_ = Stage::LayerNames;
  return Step::Continue;
}

std::expected<Step, EngineError> VplayerM::input(Session& session, Input in) {
  switch (stage_) {
    case Stage::Options: {
      const auto* k = in.as<Input::Keyword>();
      // Tested before the keyword check, since Enter is no keyword and would otherwise be refused
      // as an invalid option.
      if (in.is<Input::Enter>()) return Step::Done;
      if (k == nullptr) return vpl_error("Invalid option keyword.");
      if (k->word == "?") {
        // An active viewport is listed at once and the stage stays at Options; without one the
        // user has to point at a viewport first.
        if (const std::optional<doc::Handle> a = active_handle(session)) {
          list(session, *a);
        } else {
          stage_ = Stage::ListPick;
        }
      } else if (k->word == "Color") {
        // action_ is left alone here; color_text() sets it once a usable colour has been given.
        stage_ = Stage::ColorName;
      } else if (k->word == "Freeze" || k->word == "Thaw" || k->word == "Reset") {
        // Set before the names are asked for, because the LayerNames prompt words its question by
        // action_.
        action_ = k->word == "Freeze" ? Action::Freeze : k->word == "Thaw" ? Action::Thaw : Action::Reset;
        stage_ = Stage::LayerNames;
      } else if (k->word == "Newfrz") {
        stage_ = Stage::NewFrozen;
      } else if (k->word == "Vpvisdflt") {
        stage_ = Stage::DefaultNames;
      } else {
        return vpl_error("Invalid option keyword.");
      }
      return Step::Continue;
    }
    case Stage::ListPick: {
      if (const std::optional<geom::Vec2> p = point_of(in)) {
        if (const std::optional<doc::Handle> h = vplayer::viewport_at(session, *p)) {
          list(session, *h);
        } else {
          session.echo("No viewport found there.");
        }
      } else if (!in.is<Input::Enter>()) {
        return vpl_error("Requires a point inside a viewport.");
      }
      // Reached after a hit, a miss and Enter alike: one pick is all the listing gets. Only input
      // of another kind keeps the question open.
      stage_ = Stage::Options;
      return Step::Continue;
    }
    case Stage::ColorName:
      // Has to come before color_text(), which reads keywords as text and would try to parse
      // "Truecolor" as a colour.
      if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "Truecolor") {
        stage_ = Stage::TrueColor;
        return Step::Continue;
      }
      return color_text(in);
    case Stage::TrueColor:
      return color_text(in);
    case Stage::LayerNames:
    case Stage::DefaultNames: {
      // Remembered first, because the next line overwrites the stage that tells the two questions
      // apart.
      const bool defaults = stage_ == Stage::DefaultNames;
      // Options is the fallback: with no text or no matching layer the command goes back there,
      // and only a non-empty match moves it on.
      stage_ = Stage::Options;
      const std::optional<std::string> text = vpl_text(in);
      if (!text) return Step::Continue;
      names_ = layer::matching(session, *text);
      if (!names_.empty()) stage_ = defaults ? Stage::DefaultOption : Stage::ViewportScope;
      return Step::Continue;
    }
    case Stage::ViewportScope:
      return scope(session, in);
    case Stage::PickViewports: {
      // Enter closes the picking and applies the change to everything collected. With nothing
      // picked, apply() returns without sending a request.
      if (in.is<Input::Enter>()) {
        apply(session, chosen_);
        stage_ = Stage::Options;
        return Step::Continue;
      }
      const std::optional<geom::Vec2> p = point_of(in);
      if (!p) return vpl_error("Requires a point inside a viewport.");
      const std::optional<doc::Handle> h = vplayer::viewport_at(session, *p);
      if (!h) {
        session.echo("No viewport found there.");
      } else if (std::ranges::find(chosen_, *h) == chosen_.end()) {
        // Each viewport is kept once. Picking A, B and A again reports 1, then 2, then nothing,
        // and the list stays at two.
        chosen_.push_back(*h);
        session.echo(std::to_string(chosen_.size()) + " viewport(s) selected.");
      }
      return Step::Continue;
    }
    case Stage::NewFrozen: {
      stage_ = Stage::Options;
      const std::optional<std::string> text = vpl_text(in);
      if (!text) return Step::Continue;
      std::vector<std::string> made;
      for (const std::string& name : comma_pieces(*text, kMaxNewLayers)) {
        // The flag true asks for the layer to be frozen in viewports made later; those that exist
        // now are handled below. Names whose creation failed are left out of the freeze.
        if (vpl_layer_call(session, "layer.new", name, true)) made.push_back(name);
      }
      std::vector<doc::Handle> everywhere;
      // Fetched after the layers were made, and every layout is walked, not just the current one,
      // since the new layers are to be frozen everywhere.
      if (const doc::Drawing* d = session.drawing()) {
        for (const doc::Layout& l : *d->layouts) {
          for (const auto& e : l.entities.iter()) {
            const auto* vp = e->kind.get_if<doc::Viewport>();
            // Viewport number 1 is passed over. New viewports are numbered from 2 upwards, so none
            // of them is missed by this test.
            if (vp != nullptr && vp->id != 1) everywhere.push_back(e->handle);
          }
        }
      }
      // Replaces whatever names an earlier option left behind. If no layer could be made the list
      // is empty and apply() does nothing.
      names_ = std::move(made);
      action_ = Action::Freeze;
      apply(session, everywhere);
      return Step::Continue;
    }
    case Stage::DefaultOption: {
      const auto* k = in.as<Input::Keyword>();
      if (!in.is<Input::Enter>() && (k == nullptr || (k->word != "Frozen" && k->word != "Thawed"))) {
        return vpl_error("Invalid option keyword.");
      }
      // With Enter there is no keyword, so this is false and the layers get the default shown in
      // the prompt, Thawed.
      const bool frozen = k != nullptr && k->word == "Frozen";
      // The result is dropped on purpose: a failure has already been echoed with its layer name,
      // and the remaining names still get their turn.
      for (const std::string& name : names_) (void)vpl_layer_call(session, "layer.set", name, frozen);
      stage_ = Stage::Options;
      return Step::Continue;
    }
  }
  return Step::Continue;
}

std::expected<Step, EngineError> VplayerM::scope(Session& session, const Input& in) {
  const std::optional<doc::Handle> active = active_handle(session);
  std::string word;
  if (const auto* k = in.as<Input::Keyword>()) {
    word = k->word;
  } else if (in.is<Input::Enter>()) {
    // Without an active viewport Enter means Select, although that prompt shows no default.
    word = active ? "Current" : "Select";
  } else {
    return vpl_error("Invalid option keyword.");
  }
  const std::vector<doc::Handle> all = usable_handles(session);
  if (word == "All") {
    apply(session, all);
  } else if (word == "Current") {
    // Should Current arrive with no active viewport, the list is empty, nothing is changed and the
    // command returns to Options.
    apply(session, active ? std::vector<doc::Handle>{*active} : std::vector<doc::Handle>{});
  } else if (word == "Except current") {
    std::vector<doc::Handle> rest = all;
    // With viewports A, B and C and B active, A and C remain.
    if (active) std::erase(rest, *active);
    apply(session, rest);
  } else if (word == "Select") {
    // Drops the picks of an earlier round; otherwise they would be changed again along with the
    // new ones.
    chosen_.clear();
    stage_ = Stage::PickViewports;
    // Returns early so that the step back to Options below does not overwrite the picking stage.
    return Step::Continue;
  } else {
    return vpl_error("Invalid option keyword.");
  }
  stage_ = Stage::Options;
  return Step::Continue;
}

void VplayerM::apply(Session& session, const std::vector<doc::Handle>& viewports) const {
  // Every scope ends here, so an empty choice of layers or viewports needs no check by the
  // callers.
  if (names_.empty() || viewports.empty()) return;
  JsonObject params{{"handles", handles_json(viewports)}};
  JsonArray names;
  for (const std::string& n : names_) names.emplace_back(n);
  switch (action_) {
    case Action::Freeze:
      params.set("freeze", std::move(names));
      break;
    case Action::Thaw:
      params.set("thaw", std::move(names));
      break;
    // Reset puts each layer back to its own default for new viewports, so the names are split by
    // that flag. With A frozen by default and B not, the request freezes A and thaws B; a name
    // without a layer goes to the thaw list.
    case Action::Reset: {
      JsonArray freeze;
      JsonArray thaw;
      const doc::Drawing* d = session.drawing();
      for (const std::string& n : names_) {
        const doc::Layer* l = d != nullptr ? d->layer(n) : nullptr;
        (l != nullptr && l->vp_freeze_new ? freeze : thaw).emplace_back(n);
      }
      params.set("freeze", std::move(freeze));
      params.set("thaw", std::move(thaw));
      break;
    }
    case Action::Color: {
      JsonObject colors;
      // Every name is mapped to the same colour, the one color_text() stored.
      for (const std::string& n : names_) colors.set(n, vplayer::color_value(color_));
      params.set("colors", std::move(colors));
      break;
    }
  }
  auto r = run_viewport_set(session, JsonValue(std::move(params)));
  // The failure is only echoed, so the callers go back to the options whether or not the change
  // was made.
  if (!r) session.echo(message_of(r.error()));
}

void VplayerM::list(Session& session, doc::Handle viewport) {
  auto list = layout_viewports(session);
  if (!list) return;
  // The handle is looked up again because the listing needs the viewport's number and frozen
  // layers. A viewport that layout_viewports does not return is passed over without a message.
  const auto it = std::ranges::find_if(*list, [&](const ViewportRef& v) { return v.first == viewport; });
  if (it == list->end()) return;
  session.echo("Layers currently frozen in viewport " + std::to_string(it->second.id) + ":");
  if (it->second.frozen_layers.empty()) session.echo("  (none)");
  for (const std::string& name : it->second.frozen_layers) session.echo("  " + name);
}

}  // namespace kavrel::commands::layout
