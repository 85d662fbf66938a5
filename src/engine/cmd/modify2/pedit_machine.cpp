// The PEDIT machine: picks one polyline (or turns a line or an arc into
// one), offers the options and hands each change to `pedit_apply`; it keeps
// the geometry before each change so Undo can step back option by option
// inside the command's single undo step.
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/shapes.hpp"
#include "engine/cmd/draw/curves.hpp"
#include "engine/cmd/modify2/modify2.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::engine::cmd::modify2 {

namespace {

// PickPolyline leads to OptionMenu for a polyline and to ConfirmConvert for a line or an arc.
// OptionMenu is the hub: WidthAll and JoinSelect are entered from it and go back to it. The
// switches in `prompt` and `input` both branch on the state, so a new state needs a case in each
// of them.
enum class PeditState : std::uint8_t { PickPolyline, ConfirmConvert, OptionMenu, WidthAll, JoinSelect };

// A keyword arrives as its declared text; typed text is compared the same
// way, trimmed and lower-cased.
std::optional<std::string> typed_word(const Input& in) {
  if (const auto* kw = in.as<Input::Keyword>()) return ascii_lowercase(trim_white_space(kw->word));
  if (const auto* t = in.as<Input::Text>()) return ascii_lowercase(trim_white_space(t->text));
  // Enter and points carry no word. This differs from an empty typed line, which gives an empty
  // string.
  return std::nullopt;
}

class PeditM final : public Interactive {
 public:
  std::string name() const override { return "PEDIT"; }

  // A single polyline selected beforehand skips the pick and opens the option menu at once. With
  // no selection, several objects or another kind, the state stays PickPolyline, so a preselected
  // line is offered for conversion only once it is picked.
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    const auto sel = s.selection();
    if (sel.size() != 1) return Step::Continue;
    auto e = curves::entity(s, sel.front());
    if (!e) return std::unexpected(e.error());
    if (const auto* pl = e->kind.get_if<doc::LwPolyline>()) {
      target_ = e->handle;
      // `decurve` restores these vertices later, so they are copied before an option can change
      // them.
      saved_ = pl->vertices;
      state_ = PeditState::OptionMenu;
    }
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    Accept keys;
    keys.enter = true;
    switch (state_) {
      case PeditState::PickPolyline: {
        Accept a = keys;
        a.point = true;
        return Prompt::ask("Select polyline", a).kw({"Multiple"});
      }
      case PeditState::ConfirmConvert:
        return Prompt::ask("Object selected is not a polyline. Do you want to turn it into one?", keys)
            .kw({"Yes", "No"})
            .with_default("Y");
      case PeditState::WidthAll: {
        Accept a = keys;
        a.number = true;
        return Prompt::ask("Specify new width for all segments", a);
      }
      case PeditState::JoinSelect: return join_prompt();
      case PeditState::OptionMenu: break;
    }
    // The polyline is read afresh for each prompt, so the first keyword follows its current flag:
    // Open for a closed one, Close for an open one or when it cannot be read.
    const auto pl = poly(s);
    const std::string_view first = pl && pl->closed ? "Open" : "Close";
    return Prompt::ask("Enter an option", keys)
        .kw({first, "Join", "Width", "Fit", "Spline", "Decurve", "Ltype gen", "Reverse", "Undo"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    switch (state_) {
      case PeditState::PickPolyline: return pick(s, in);
      case PeditState::ConfirmConvert: return confirm(s, in);
      case PeditState::OptionMenu: return option(s, in);
      case PeditState::WidthAll: return width(s, in);
      case PeditState::JoinSelect: return join(s, in);
    }
    return Step::Continue;
  }

 private:
  // The selection phase supplies the accepted input and the keywords; only the text is replaced,
  // and removing takes precedence over single selection.
  Prompt join_prompt() const {
    Prompt p = phase_.prompt();
    p.text = phase_.remove ? "Remove objects" : phase_.single ? "Select object" : "Select objects";
    return p;
  }

  // Returns a copy, so `decurve` can build its result from it without touching the drawing. No
  // target, a failed lookup and a target of another kind all give nullopt.
  std::optional<doc::LwPolyline> poly(const Session& s) const {
    if (!target_) return std::nullopt;
    auto e = curves::entity(s, *target_);
    if (!e) return std::nullopt;
    const auto* pl = e->kind.get_if<doc::LwPolyline>();
    return pl != nullptr ? std::optional(*pl) : std::nullopt;
  }

  // Stores the whole kind and not just the vertices, so Undo also brings back the closed flag and
  // the width. It has to run before the change, or the new geometry would be stored as the old.
  void snapshot(const Session& s) {
    if (!target_) return;
    if (auto e = curves::entity(s, *target_)) undo_.push_back(e->kind);
  }

  // Common path of the options that go through `pedit_apply`: store the geometry, then change it.
  // The state is left alone, so the caller decides which prompt comes next; `width`, for one,
  // leaves WidthAll only after success.
  std::expected<Step, EngineError> apply(Session& s, std::string_view option, const JsonValue& p) {
    if (!target_) return std::unexpected(other("No polyline."));
    snapshot(s);
    const std::size_t depth = undo_.size();
    auto r = pedit_apply(s, *target_, option, p);
    if (!r) {
      if (undo_.size() == depth && depth > 0) undo_.pop_back();
      return std::unexpected(r.error());
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> pick(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Cancelled;
    if (in.as<Input::Keyword>() != nullptr) {
      return std::unexpected(other("Select one polyline (Multiple is available through the JSON form)."));
    }
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
    if (!h) return std::unexpected(other("*Invalid selection*"));
    auto e = curves::entity(s, *h);
    if (!e) return std::unexpected(e.error());
    target_ = e->handle;
    if (const auto* pl = e->kind.get_if<doc::LwPolyline>()) {
      saved_ = pl->vertices;
      state_ = PeditState::OptionMenu;
    } else if (e->kind.get_if<doc::Line>() != nullptr || e->kind.get_if<doc::Arc>() != nullptr) {
      state_ = PeditState::ConfirmConvert;
    } else {
      // The target was set above before its kind was known. Without the reset, a rejected object
      // would stay the target while the machine still waits for a pick.
      target_.reset();
      return std::unexpected(other("Object selected is not a polyline."));
    }
    s.set_selection({*target_});
    return Step::Continue;
  }

  // Enter carries no word and therefore converts, in line with the default Y; whatever does not
  // start with "n" counts as yes. The conversion is not put on `undo_`, so the Undo option goes
  // back no further than the converted polyline.
  std::expected<Step, EngineError> confirm(Session& s, const Input& in) {
    const auto word = typed_word(in);
    if (word && word->starts_with('n')) return Step::Done;
    if (!target_) return std::unexpected(other("No object."));
    auto e = curves::entity(s, *target_);
    if (!e) return std::unexpected(e.error());
    // Refused here rather than after the question, so a locked line is never
    // rewritten.
    if (curves::is_locked(s, *target_)) return std::unexpected(other("The object is on a locked layer."));
    auto pl = as_lwpoly(e->kind);
    if (!pl) return std::unexpected(other("Cannot convert."));
    // Copied before the next line moves the polyline out of `pl`.
    saved_ = pl->vertices;
    if (auto ok = set_kind(s, *target_, std::move(*pl)); !ok) return std::unexpected(ok.error());
    state_ = PeditState::OptionMenu;
    return Step::Continue;
  }

  // Close and Open are both accepted, whichever of them the prompt shows. An unknown word is an
  // error that leaves the state as it is, so the menu is asked again; input without a word, such
  // as a point, is ignored.
  std::expected<Step, EngineError> option(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) {
      s.set_selection({});
      return Step::Done;
    }
    const auto word = typed_word(in);
    if (!word) return Step::Continue;
    const JsonValue none = JsonValue(JsonObject{});
    const std::string& w = *word;
    if (w == "c" || w == "close") return apply(s, "close", none);
    if (w == "o" || w == "open") return apply(s, "open", none);
    if (w == "j" || w == "join") {
      // Starts from a fresh phase, so nothing gathered in an earlier join is carried into this
      // one.
      phase_ = SelectPhase{};
      state_ = PeditState::JoinSelect;
      return Step::Continue;
    }
    if (w == "w" || w == "width") {
      state_ = PeditState::WidthAll;
      return Step::Continue;
    }
    if (w == "f" || w == "fit") return apply(s, "fit", JsonValue(JsonObject{{"tangents", JsonValue(JsonArray{})}}));
    if (w == "s" || w == "spline") return apply(s, "spline", none);
    if (w == "d" || w == "decurve") return decurve(s);
    if (w == "l" || w == "ltype gen") return apply(s, "ltypegen", none);
    if (w == "r" || w == "reverse") return apply(s, "reverse", none);
    if (w == "u" || w == "undo") return undo(s);
    return std::unexpected(other("Invalid option keyword."));
  }

  // Text that is no valid width is refused with the state unchanged, so the width is asked again.
  // Input without text, such as Enter, goes back to the menu and changes nothing.
  std::expected<Step, EngineError> width(Session& s, const Input& in) {
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) {
      state_ = PeditState::OptionMenu;
      return Step::Continue;
    }
    const auto w = units::parse_distance(t->text);
    // The negated comparison also refuses NaN, which `*w < 0` would let through; 0 is a valid
    // width.
    if (!w || !(*w >= 0)) return std::unexpected(other("Requires a non-negative width."));
    auto r = apply(s, "width", JsonValue(JsonObject{{"width", JsonValue(*w)}}));
    if (!r) return r;
    state_ = PeditState::OptionMenu;
    return Step::Continue;
  }

  // Runs once per input until the phase reports a finished set. An empty set returns to the menu
  // without storing anything, while a refused join stays in JoinSelect.
  std::expected<Step, EngineError> join(Session& s, const Input& in) {
    auto fed = phase_.feed(s, in);
    if (!fed) return std::unexpected(fed.error());
    if (fed->kind == SelectPhase::Fed::Kind::Continue) return Step::Continue;
    if (fed->kind == SelectPhase::Fed::Kind::Nothing || fed->handles.empty()) {
      state_ = PeditState::OptionMenu;
      return Step::Continue;
    }
    if (!target_) return std::unexpected(other("No polyline."));
    if (curves::is_locked(s, *target_)) return std::unexpected(other("The object is on a locked layer."));
    // Stored only once the set is complete and the lock test has passed, so picking objects adds
    // no entries to the Undo list.
    snapshot(s);
    const std::size_t depth = undo_.size();
    auto n = pedit_join(s, *target_, fed->handles, 0);
    if (!n) {
      if (undo_.size() == depth && depth > 0) undo_.pop_back();
      return std::unexpected(n.error());
    }
    s.echo(std::to_string(*n) + " segments added to polyline");
    s.set_selection({*target_});
    state_ = PeditState::OptionMenu;
    return Step::Continue;
  }

  // Puts the saved vertices back and straightens them: a vertex saved with bulge 1, a half circle,
  // returns with bulge 0. The other fields, such as the closed flag, come from the current
  // polyline.
  std::expected<Step, EngineError> decurve(Session& s) {
    if (!target_) return std::unexpected(other("No polyline."));
    const auto pl = poly(s);
    if (!pl || !saved_) return apply(s, "decurve", JsonValue(JsonObject{}));
    // Every option refuses a locked polyline; the restore is no exception.
    if (curves::is_locked(s, *target_)) return std::unexpected(other("The object is on a locked layer."));
    snapshot(s);
    doc::LwPolyline out = *pl;
    out.vertices = *saved_;
    for (geom::PolyVertex& v : out.vertices) v.bulge = 0;
    if (auto ok = set_kind(s, *target_, std::move(out)); !ok) {
      // Needs no size check: `poly` has just found the entity, so `snapshot` has pushed an entry.
      undo_.pop_back();
      return std::unexpected(ok.error());
    }
    return Step::Continue;
  }

  // Takes back one entry per call, newest first: after Close and then Reverse, the first Undo
  // cancels Reverse and the second Close. With nothing stored it quietly returns to the menu.
  std::expected<Step, EngineError> undo(Session& s) {
    if (undo_.empty()) return Step::Continue;
    doc::EntityKind kind = std::move(undo_.back());
    undo_.pop_back();
    if (!target_) return Step::Continue;
    if (auto ok = set_kind(s, *target_, std::move(kind)); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  std::optional<doc::Handle> target_;
  // Newest entry at the back; filled by `snapshot` and emptied by `undo`.
  std::vector<doc::EntityKind> undo_;
  SelectPhase phase_;
  // Set on each way into the option menu, by `begin`, `pick` or `confirm`, and read by `decurve`.
  std::optional<std::vector<geom::PolyVertex>> saved_;
  PeditState state_ = PeditState::PickPolyline;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_pedit(const Session&) {
  return std::make_unique<PeditM>();
}

}  // namespace kavrel::engine::cmd::modify2
