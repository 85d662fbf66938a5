// The SPLINEDIT machine: picks one spline, then a top menu with the fit data
// and control-frame sub-menus. It changes nothing itself: every edit is one
// call of the scripted form (Join calls the join directly), and the geometry
// before each edit is kept so Undo can step back inside the command.
//
// Call flow: input -> pick (no spline yet) | erased check -> per state:
// main -> fit_menu | vertex_menu | precision | join_select | undo;
// fit_menu -> fit_add_pick -> fit_add_point, fit_delete, fit_kink, fit_move,
// start/end tangent, fit_tolerance; vertex_menu -> vertex_add, vertex_delete,
// vertex_move, vertex_weight, elevate; marks via step_mark and select_point.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/reshape/reshape.hpp"
#include "commands/reshape/splinedit/splinedit.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::splinedit {

namespace {

using geom::Spline;
using geom::Vec2;

// Chooses which handler gets the next input once a spline has been picked. A state lasts until a
// handler changes state_, so a prompt such as fit delete or kink repeats simply because its
// handler leaves the state alone.
enum class SpeState : std::uint8_t {
  Main,
  Precision,
  FitMenu,
  FitAddPick,
  FitAddPoint,
  FitDelete,
  FitKink,
  FitMove,
  StartTangent,
  EndTangent,
  FitTolerance,
  VertexMenu,
  VertexDelete,
  VertexMove,
  VertexWeight,
  VertexAdd,
  ElevateOrder,
  JoinSelect,
  SelectPoint,
};

// Ties the objects a join removed to the undo entry of that join. depth is the size of undo_kinds_
// just after the join pushed its entry, so undo() can tell when that entry is the next one to step
// back over.
struct JoinRecord {
  std::size_t depth = 0;
  std::vector<std::pair<doc::Space, doc::Entity>> consumed;
};

// A keyword or typed text, trimmed and lower-cased; none for other input.
std::optional<std::string> spe_word(const Input& in) {
  // A chosen keyword and typed text end in the same form: "Fit data" and " fit data " both give
  // "fit data". The names compared with the result must therefore be written in lower case.
  if (const auto* kw = in.as<Input::Keyword>()) return ascii_lowercase(trim_white_space(kw->word));
  if (const auto* t = in.as<Input::Text>()) return ascii_lowercase(trim_white_space(t->text));
  return std::nullopt;
}

// The word stands for the keyword: its single letter or its whole name.
bool spe_is(const std::string& w, std::string_view letter, std::string_view full) { return w == letter || w == full; }

// Gives the [x, y] array in which the scripted form receives its "to" and "at" points and the
// tangent directions.
JsonValue spe_xy(Vec2 p) { return JsonValue(JsonArray{JsonValue(p.x), JsonValue(p.y)}); }

EngineError spe_invalid_keyword() { return reshape::other("Invalid option keyword."); }

// Keeps only a handle to the spline, not its geometry. The geometry is read afresh from the
// drawing for each prompt and each input, so what lives here between inputs is the state, the
// marked index and the undo stacks.
class SplineditM final : public Interactive {
 public:
  std::string name() const override { return "SPLINEDIT"; }

  // Builds the prompt from the spline as it is now, so the offered words follow the last edit. It
  // shows the pick prompt when no spline has been chosen and also when the chosen handle no longer
  // leads to a spline.
  Prompt prompt(const Session& s) const override {
    Accept keys;
    keys.enter = true;
    Accept point = keys;
    point.point = true;
    Accept text = keys;
    text.text = true;
    const auto sp = spline(s);
    if (!sp) return Prompt::ask("Select spline", point);
    // Offers just the change that applies to the present shape. The handlers accept both words all
    // the same, and spe_close and spe_open return the spline as it is when there is nothing to
    // change.
    const std::string_view close = sp->closed ? "Open" : "Close";
    switch (state_) {
      case SpeState::Main: {
        std::vector<std::string> kws{std::string(close), "Join"};
        // The option is hidden without fit points, but the word can still arrive as text, so
        // main_menu tests for fit points again.
        if (!sp->fit.empty()) kws.emplace_back("Fit data");
        for (const char* k : {"Edit vertex", "convert to Polyline", "Reverse", "Undo", "eXit"}) kws.emplace_back(k);
        return Prompt::ask("Enter an option", keys).kw(kws).with_default("eXit");
      }
      case SpeState::Precision: return Prompt::ask("Specify a precision", text).with_default("10");
      case SpeState::FitMenu:
        // The capital in a name is the letter fit_menu compares: toLerance answers to "l" because
        // "t" is taken by Tangents, and eXit answers to "x".
        return Prompt::ask("Enter a fit data option", keys)
            .kw({"Add", close, "Delete", "Kink", "Move", "Purge", "Tangents", "toLerance", "eXit"})
            .with_default("eXit");
      case SpeState::FitAddPick:
      case SpeState::FitDelete: return Prompt::ask("Specify existing fit point <exit>", point);
      case SpeState::FitAddPoint: {
        Prompt p = Prompt::ask("Specify new fit point <exit>", point).kw({"After", "Before"});
        p.base = marked(s);
        return p;
      }
      case SpeState::FitKink: return Prompt::ask("Specify new point on spline <exit>", point);
      case SpeState::FitMove:
      case SpeState::VertexMove: {
        Prompt p = Prompt::ask("Specify new location", point)
                       .kw({"Next", "Previous", "Select point", "eXit"})
                       .with_default("N");
        p.base = marked(s);
        return p;
      }
      case SpeState::StartTangent:
      case SpeState::EndTangent: {
        const bool start = state_ == SpeState::StartTangent;
        Prompt p = Prompt::ask(start ? "Specify start tangent" : "Specify end tangent", point).kw({"System default"});
        p.base = tangent_base(*sp, start);
        return p;
      }
      case SpeState::FitTolerance:
        // The default shown is the current tolerance. Enter makes fit_tolerance leave without an
        // edit, which keeps that same value.
        return Prompt::ask("Enter fit tolerance", text).with_default(fmt::format("{:.4f}", sp->fit_opts.tolerance));
      case SpeState::VertexMenu:
        return Prompt::ask("Enter a vertex editing option", keys)
            .kw({"Add", "Delete", "Elevate order", "Move", "Weight", "eXit"})
            .with_default("eXit");
      case SpeState::VertexDelete: return Prompt::ask("Specify control point <exit>", point);
      case SpeState::VertexWeight: {
        // The mark is checked against the control points first, because weight() must not be asked
        // for a point that does not exist; 1.0 is then shown instead.
        const double w = mark_ < sp->control.size() ? sp->weight(mark_) : 1.0;
        return Prompt::ask(fmt::format("Enter new weight (current = {:.4f})", w), text)
            .kw({"Next", "Previous", "Select point", "eXit"})
            .with_default("N");
      }
      case SpeState::VertexAdd: return Prompt::ask("Specify a point on the spline <exit>", point);
      // The order is the degree plus one, so a cubic spline (degree 3) shows 4. Enter leaves the
      // order alone, in line with the value shown.
      case SpeState::ElevateOrder: return Prompt::ask("Enter new order", text).with_default(std::to_string(sp->degree + 1));
      case SpeState::JoinSelect: {
        Prompt p = phase_.prompt();
        // Only the wording is replaced; what the prompt accepts stays as the selection phase set
        // it, since join_select hands the input on to that phase.
        p.text = "Select objects to join to the spline";
        return p;
      }
      case SpeState::SelectPoint:
        return Prompt::ask(return_state_ == SpeState::FitMove ? "Specify fit point" : "Specify control point", point);
    }
    return Prompt::ask("Enter an option", keys);
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // Without a handle the state does not count yet, so this test has to come before the switch.
    if (!handle_) return pick(s, in);
    // This is a copy of the spline, so a handler can go on reading sp while its edit writes new
    // geometry into the drawing.
    const auto sp = spline(s);
    if (!sp) return std::unexpected(reshape::other("The spline was erased."));
    switch (state_) {
      case SpeState::Main: return main_menu(s, in, *sp);
      case SpeState::Precision: return precision(s, in);
      case SpeState::FitMenu: return fit_menu(s, in, *sp);
      case SpeState::FitAddPick: return fit_add_pick(in, *sp);
      case SpeState::FitAddPoint: return fit_add_point(s, in);
      case SpeState::FitDelete: return fit_delete(s, in, *sp);
      case SpeState::FitKink: return at_point(s, in, "kink", SpeState::FitMenu);
      case SpeState::FitMove:
      case SpeState::VertexMove: return move_point(s, in);
      case SpeState::StartTangent:
      case SpeState::EndTangent: return tangent(s, in, *sp);
      case SpeState::FitTolerance: return fit_tolerance(s, in);
      case SpeState::VertexMenu: return vertex_menu(in);
      case SpeState::VertexDelete: return vertex_delete(s, in, *sp);
      case SpeState::VertexWeight: return vertex_weight(s, in);
      case SpeState::VertexAdd: return at_point(s, in, "vertexadd", SpeState::VertexMenu);
      case SpeState::ElevateOrder: return elevate_order(s, in);
      case SpeState::JoinSelect: return join_select(s, in, *sp);
      case SpeState::SelectPoint: return select_point(s, in);
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    std::vector<doc::EntityKind> out;
    // These three states take a new location, so they also get a line from the mark to the cursor.
    // The weight prompt takes a number and gets only the cross.
    const bool rubber = state_ == SpeState::FitAddPoint || state_ == SpeState::FitMove || state_ == SpeState::VertexMove;
    if (!rubber && state_ != SpeState::VertexWeight) return out;
    const auto p = marked(s);
    if (!p) return out;
    // The arm length comes from the pixel size, so the cross keeps its size on screen at each
    // zoom. With a pixel of 0.5 drawing units h is 4, and the cross spans 8 units, or 16 pixels.
    const double h = 8 * s.pixel_size();
    out.emplace_back(doc::Line{{p->x - h, p->y - h, 0}, {p->x + h, p->y + h, 0}});
    out.emplace_back(doc::Line{{p->x - h, p->y + h, 0}, {p->x + h, p->y - h, 0}});
    if (rubber) out.emplace_back(doc::Line{{p->x, p->y, 0}, {cursor.x, cursor.y, 0}});
    return out;
  }

 private:
  // [SECTION] Reading the spline and its marks

  std::optional<Spline> spline(const Session& s) const {
    // The result is empty without a drawing, before the pick, after the object is erased and when
    // the object is no longer a spline. Callers need just this one test for all four cases.
    const doc::Drawing* d = s.drawing();
    if (d == nullptr || !handle_) return std::nullopt;
    const auto e = d->entity(*handle_);
    const auto* sp = e ? e->kind.get_if<Spline>() : nullptr;
    return sp != nullptr ? std::optional(*sp) : std::nullopt;
  }

  // The fit points while a fit point is being chosen or edited, else the
  // distinct control points.
  std::vector<Vec2> marks(const Session& s) const {
    const auto sp = spline(s);
    if (!sp) return {};
    // While a point is being selected, the prompt to return to decides which list is meant.
    // Without this, Select point in fit Move would search the control points.
    const SpeState st = state_ == SpeState::SelectPoint ? return_state_ : state_;
    // The fit point Add works after is a fit point too, so its marker and
    // rubber band start there.
    if (st == SpeState::FitAddPick || st == SpeState::FitAddPoint || st == SpeState::FitDelete ||
        st == SpeState::FitMove) {
      return sp->fit;
    }
    // The count is capped at the stored points, so the end iterator below cannot pass the end of
    // the vector.
    const std::size_t d = std::min(distinct(*sp), sp->control.size());
    return {sp->control.begin(), sp->control.begin() + static_cast<std::ptrdiff_t>(d)};
  }

  std::optional<Vec2> marked(const Session& s) const {
    const auto m = marks(s);
    // An edit can shorten the list while mark_ stays as it was, so the index is tested here and
    // not trusted.
    if (mark_ >= m.size()) return std::nullopt;
    return m[mark_];
  }

  static Vec2 tangent_base(const Spline& sp, bool start) {
    // A tangent is measured from the first or last fit point. Without fit points the origin stands
    // in, because front() and back() need a non-empty vector.
    if (sp.fit.empty()) return {0, 0};
    return start ? sp.fit.front() : sp.fit.back();
  }

  // [SECTION] Changes

  std::expected<void, EngineError> apply(Session& s, JsonObject params) {
    if (!handle_) return std::unexpected(reshape::other("No spline."));
    // The old geometry must be read before the edit runs, since the edit replaces it in the
    // drawing.
    auto before = curves::entity(s, *handle_);
    if (!before) return std::unexpected(before.error());
    params.set("handle", JsonValue(handle_->hex()));
    auto r = run_splinedit(s, JsonValue(std::move(params)));
    if (!r) return std::unexpected(r.error());
    // The entry is pushed only after the edit succeeded. A refused edit thus leaves no undo step,
    // and one step back matches one change.
    undo_kinds_.push_back(std::move(before->kind));
    return {};
  }

  std::expected<Step, EngineError> apply_step(Session& s, JsonObject params) {
    if (auto ok = apply(s, std::move(params)); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  // Next, Previous, Select point and eXit of the mark prompts; false for any
  // other word.
  bool step_mark(const Session& s, const std::string& w) {
    std::size_t count = marks(s).size();
    // The count is the divisor below, so it must not be zero. With no marks or a single one it is
    // 1, and both Next and Previous give index 0.
    if (count < 2) count = 1;
    if (spe_is(w, "n", "next")) {
      // Wraps past the last mark: with 5 marks, index 4 goes to (4 + 1) % 5 = 0.
      mark_ = (mark_ + 1) % count;
    } else if (spe_is(w, "p", "previous")) {
      // The count is added before 1 is taken away, because the index is unsigned and 0 - 1 would
      // wrap to a huge number. With 5 marks, index 0 goes to (5 + 0 - 1) % 5 = 4.
      mark_ = (count + mark_ - 1) % count;
    } else if (spe_is(w, "s", "select point")) {
      // The current state must be saved before it is overwritten: select_point returns to it, and
      // marks() needs it to choose between fit and control points.
      return_state_ = state_;
      state_ = SpeState::SelectPoint;
    } else if (spe_is(w, "x", "exit")) {
      // Of the mark prompts only fit Move belongs to the fit menu; vertex Move and Weight both go
      // back to the vertex menu.
      state_ = state_ == SpeState::FitMove ? SpeState::FitMenu : SpeState::VertexMenu;
    } else {
      return false;
    }
    return true;
  }

  // Enter and the words of the mark prompts: Enter is eXit, another word is
  // refused, other input waits.
  std::expected<Step, EngineError> mark_word(const Session& s, const Input& in) {
    if (in.is<Input::Enter>()) {
      (void)step_mark(s, "x");
      return Step::Continue;
    }
    const auto word = spe_word(in);
    // Blank text is treated as waiting, not as a wrong word, so it raises no keyword error.
    if (!word || word->empty()) return Step::Continue;
    if (!step_mark(s, *word)) return std::unexpected(spe_invalid_keyword());
    return Step::Continue;
  }

  // The word typed at a sub-menu; Enter goes back to the top menu and other
  // input waits, both with no word.
  std::optional<std::string> menu_word(const Input& in) {
    if (in.is<Input::Enter>()) {
      state_ = SpeState::Main;
      return std::nullopt;
    }
    auto word = spe_word(in);
    if (!word || word->empty()) return std::nullopt;
    return word;
  }

  // The point given at a point prompt; Enter goes back to `back` and other
  // input waits, both with no point.
  std::optional<Vec2> point_or_back(const Input& in, SpeState back) {
    // The state changes here while the caller sees just an empty result, so callers must return at
    // once and not set a state of their own after it.
    if (in.is<Input::Enter>()) state_ = back;
    const auto* pt = in.as<Input::Point>();
    return pt != nullptr ? std::optional<Vec2>(pt->p) : std::nullopt;
  }

  // [SECTION] States

  std::expected<Step, EngineError> pick(Session& s, const Input& in) {
    // Enter before a spline is chosen cancels the command, unlike Enter at the top menu, which
    // finishes it.
    if (in.is<Input::Enter>()) return Step::Cancelled;
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
    if (!h) return std::unexpected(reshape::other("*Invalid selection*"));
    auto e = curves::entity(s, *h);
    if (!e) return std::unexpected(e.error());
    if (e->kind.get_if<Spline>() == nullptr) return std::unexpected(reshape::other("Object selected is not a spline."));
    // Setting the handle is what ends the pick. The returns above leave it empty, so after a
    // missed pick or a wrong object the next input is again treated as a pick.
    handle_ = e->handle;
    s.set_selection({e->handle});
    state_ = SpeState::Main;
    return Step::Continue;
  }

  std::expected<Step, EngineError> main_menu(Session& s, const Input& in, const Spline& sp) {
    if (in.is<Input::Enter>()) {
      // The pick put the spline in the selection, so leaving through Enter or eXit clears it
      // again.
      s.set_selection({});
      return Step::Done;
    }
    const auto word = spe_word(in);
    if (!word || word->empty()) return Step::Continue;
    const std::string& w = *word;
    if (spe_is(w, "e", "edit vertex")) {
      mark_ = 0;
      state_ = SpeState::VertexMenu;
    } else if (spe_is(w, "p", "convert to polyline")) {
      state_ = SpeState::Precision;
    } else if (spe_is(w, "r", "reverse")) {
      return apply_step(s, JsonObject{{"option", "reverse"}});
    } else if (spe_is(w, "c", "close")) {
      return apply_step(s, JsonObject{{"option", "close"}});
    } else if (spe_is(w, "o", "open")) {
      return apply_step(s, JsonObject{{"option", "open"}});
    } else if (spe_is(w, "f", "fit data")) {
      if (sp.fit.empty()) {
        s.echo("The spline has no fit data.");
      } else {
        state_ = SpeState::FitMenu;
      }
    } else if (spe_is(w, "j", "join")) {
      // Tested before the selection starts, so the user does not gather objects for a join that
      // join() would refuse.
      if (sp.closed) {
        s.echo("Cannot join to a closed spline.");
      } else {
        // A fresh phase is needed for each Join; otherwise objects gathered in an earlier round
        // could still be in it.
        phase_ = SelectPhase{};
        state_ = SpeState::JoinSelect;
      }
    } else if (spe_is(w, "u", "undo")) {
      return undo(s);
    } else if (spe_is(w, "x", "exit")) {
      s.set_selection({});
      return Step::Done;
    } else {
      return std::unexpected(spe_invalid_keyword());
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> precision(Session& s, const Input& in) {
    // Input without text, such as Enter, applies the conversion with the default of 10. This
    // differs from the tolerance and order prompts, where Enter leaves without a change.
    std::size_t n = 10;
    if (const auto* t = in.as<Input::Text>()) {
      const auto v = units::parse_distance(t->text);
      // Written as a negated range so that a value that is not a number fails too, as would a
      // negative one, before the cast to an unsigned type.
      if (!v || !(*v >= 0 && *v <= 99)) {
        return std::unexpected(reshape::other("Requires an integer between 0 and 99."));
      }
      // Rounding follows the range check, so 12.6 gives 13 and the result cannot exceed 99.
      n = static_cast<std::size_t>(std::round(*v));
    }
    if (auto ok = apply(s, JsonObject{{"option", "polyline"}, {"precision", JsonValue(n)}}); !ok) {
      return std::unexpected(ok.error());
    }
    s.set_selection({});
    // The object is a polyline from here on and spline() would find nothing, so the command has to
    // end instead of going back to the menu.
    return Step::Done;
  }

  std::expected<Step, EngineError> fit_menu(Session& s, const Input& in, const Spline& sp) {
    const auto word = menu_word(in);
    if (!word) return Step::Continue;
    const std::string& w = *word;
    if (spe_is(w, "a", "add")) {
      state_ = SpeState::FitAddPick;
    } else if (spe_is(w, "c", "close")) {
      return apply_step(s, JsonObject{{"option", "close"}});
    } else if (spe_is(w, "o", "open")) {
      return apply_step(s, JsonObject{{"option", "open"}});
    } else if (spe_is(w, "d", "delete")) {
      state_ = SpeState::FitDelete;
    } else if (spe_is(w, "k", "kink")) {
      state_ = SpeState::FitKink;
    } else if (spe_is(w, "m", "move")) {
      // The mark is shared by the fit and vertex prompts, so an index left from the other list
      // must not carry over.
      mark_ = 0;
      state_ = SpeState::FitMove;
    } else if (spe_is(w, "p", "purge")) {
      if (auto ok = apply(s, JsonObject{{"option", "purge"}}); !ok) return std::unexpected(ok.error());
      // Purge removes the fit points this menu works on, so control goes to the top menu and not
      // back here.
      state_ = SpeState::Main;
    } else if (spe_is(w, "t", "tangents")) {
      if (sp.closed) {
        s.echo("A closed spline has no end tangents.");
      } else {
        state_ = SpeState::StartTangent;
      }
    } else if (spe_is(w, "l", "tolerance")) {
      state_ = SpeState::FitTolerance;
    } else if (spe_is(w, "x", "exit")) {
      state_ = SpeState::Main;
    } else {
      return std::unexpected(spe_invalid_keyword());
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> fit_add_pick(const Input& in, const Spline& sp) {
    const auto p = point_or_back(in, SpeState::FitMenu);
    if (!p) return Step::Continue;
    const auto i = nearest(sp.fit, *p);
    if (!i) return std::unexpected(reshape::other("The spline has no fit data."));
    mark_ = *i;
    // Each newly picked point starts with After, even if Before was chosen for an earlier one.
    before_ = false;
    state_ = SpeState::FitAddPoint;
    return Step::Continue;
  }

  std::expected<Step, EngineError> fit_add_point(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) {
      // Enter goes back one level, to choosing another existing point; a second Enter there leads
      // to the fit menu.
      state_ = SpeState::FitAddPick;
      return Step::Continue;
    }
    if (const auto word = spe_word(in)) {
      if (spe_is(*word, "a", "after")) before_ = false;
      if (spe_is(*word, "b", "before")) before_ = true;
      return Step::Continue;
    }
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    auto ok = apply(s, JsonObject{{"option", "fitadd"},
                                  {"index", JsonValue(mark_)},
                                  {"to", spe_xy(pt->p)},
                                  {"before", JsonValue(before_)}});
    if (!ok) return std::unexpected(ok.error());
    // The mark moves to the point just added, so a run of points is chained. With the mark on
    // index 0, a point added after it becomes index 1, and the next one goes after index 1. The
    // spline must be read again because the list has changed.
    if (const auto sp = spline(s)) mark_ = nearest(sp->fit, pt->p).value_or(mark_);
    // Before holds for one added point; the following ones go after the point just placed.
    before_ = false;
    return Step::Continue;
  }

  std::expected<Step, EngineError> fit_delete(Session& s, const Input& in, const Spline& sp) {
    const auto p = point_or_back(in, SpeState::FitMenu);
    if (!p) return Step::Continue;
    const auto i = nearest(sp.fit, *p);
    if (!i) return std::unexpected(reshape::other("The spline has no fit data."));
    // The state stays, so further points can be deleted. The index is found anew for each pick,
    // because a deletion shifts those behind it.
    return apply_step(s, JsonObject{{"option", "fitdelete"}, {"index", JsonValue(*i)}});
  }

  // Kink and control-point Add: a point applies the option, Enter leaves.
  std::expected<Step, EngineError> at_point(Session& s, const Input& in, std::string_view option, SpeState back) {
    const auto p = point_or_back(in, back);
    if (!p) return Step::Continue;
    return apply_step(s, JsonObject{{"option", JsonValue(option)}, {"at", spe_xy(*p)}});
  }

  std::expected<Step, EngineError> move_point(Session& s, const Input& in) {
    if (const auto* pt = in.as<Input::Point>()) {
      const char* option = state_ == SpeState::FitMove ? "fitmove" : "vertexmove";
      // Neither the state nor the mark changes, so another point moves the same mark again until
      // Next, Previous or Select point chooses a different one.
      return apply_step(s, JsonObject{{"option", option}, {"index", JsonValue(mark_)}, {"to", spe_xy(pt->p)}});
    }
    return mark_word(s, in);
  }

  // Runs twice for one edit. The first pass only stores the start direction; the second sends both
  // directions together, so Undo takes back the pair in one step.
  std::expected<Step, EngineError> tangent(Session& s, const Input& in, const Spline& sp) {
    const bool start = state_ == SpeState::StartTangent;
    std::optional<Vec2> dir;
    if (const auto* pt = in.as<Input::Point>()) {
      // The direction runs from the end point to the given point: from (2, 1) to (5, 5) it is (3,
      // 4). Its length is reduced to 1 later, by dir_param.
      dir = pt->p - tangent_base(sp, start);
      if (!(dir->length() > 1e-12)) {
        return std::unexpected(reshape::other("The tangent needs a point away from the end point."));
      }
    } else if (in.is<Input::Enter>()) {
      // The system default.
    } else if (const auto word = spe_word(in); !word || !spe_is(*word, "s", "system default")) {
      return Step::Continue;
    }
    if (start) {
      // Stored even when empty, so a direction from an earlier Tangents round cannot slip into
      // this one.
      start_tangent_ = dir;
      state_ = SpeState::EndTangent;
      return Step::Continue;
    }
    // An empty direction is sent as null, which dir_param reads as no direction given, the system
    // default.
    auto json_dir = [](const std::optional<Vec2>& d) { return d ? spe_xy(*d) : JsonValue(nullptr); };
    auto ok = apply(s, JsonObject{{"option", "tangents"}, {"start", json_dir(start_tangent_)}, {"end", json_dir(dir)}});
    if (!ok) return std::unexpected(ok.error());
    // Reached only after success. If the edit is refused, the end tangent is asked again and the
    // stored start direction is kept.
    state_ = SpeState::FitMenu;
    return Step::Continue;
  }

  std::expected<Step, EngineError> fit_tolerance(Session& s, const Input& in) {
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) {
      state_ = SpeState::FitMenu;
      return Step::Continue;
    }
    const auto v = units::parse_distance(t->text);
    // Zero is allowed. The negated test also refuses a value that is not a number, which a plain
    // test for less than zero would let through.
    if (!v || !(*v >= 0)) return std::unexpected(reshape::other("Requires a non-negative fit tolerance."));
    if (auto ok = apply(s, JsonObject{{"option", "tolerance"}, {"tolerance", JsonValue(*v)}}); !ok) {
      return std::unexpected(ok.error());
    }
    state_ = SpeState::FitMenu;
    return Step::Continue;
  }

  std::expected<Step, EngineError> vertex_menu(const Input& in) {
    const auto word = menu_word(in);
    if (!word) return Step::Continue;
    const std::string& w = *word;
    if (spe_is(w, "a", "add")) {
      state_ = SpeState::VertexAdd;
    } else if (spe_is(w, "d", "delete")) {
      state_ = SpeState::VertexDelete;
    } else if (spe_is(w, "e", "elevate order")) {
      state_ = SpeState::ElevateOrder;
    } else if (spe_is(w, "m", "move")) {
      mark_ = 0;
      state_ = SpeState::VertexMove;
    } else if (spe_is(w, "w", "weight")) {
      mark_ = 0;
      state_ = SpeState::VertexWeight;
    } else if (spe_is(w, "x", "exit")) {
      state_ = SpeState::Main;
    } else {
      return std::unexpected(spe_invalid_keyword());
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> vertex_delete(Session& s, const Input& in, const Spline& sp) {
    const auto p = point_or_back(in, SpeState::VertexMenu);
    if (!p) return Step::Continue;
    // Only the leading distinct points are candidates, the same range marks() uses, so the index
    // found means the same point in both places.
    const std::size_t d = std::min(distinct(sp), sp.control.size());
    const auto i = nearest(std::span<const Vec2>(sp.control).first(d), *p);
    if (!i) return std::unexpected(reshape::other("The spline has no control points."));
    return apply_step(s, JsonObject{{"option", "vertexdelete"}, {"index", JsonValue(*i)}});
  }

  std::expected<Step, EngineError> vertex_weight(Session& s, const Input& in) {
    if (const auto* t = in.as<Input::Text>()) {
      // A number is tried first; text that is not one falls through to mark_word, so "n" or "x"
      // typed here still works as a keyword.
      if (const auto v = units::parse_distance(t->text)) {
        if (!(*v > 0)) return std::unexpected(reshape::other("Requires a positive weight."));
        return apply_step(s, JsonObject{{"option", "weight"}, {"index", JsonValue(mark_)}, {"weight", JsonValue(*v)}});
      }
    }
    return mark_word(s, in);
  }

  std::expected<Step, EngineError> elevate_order(Session& s, const Input& in) {
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) {
      state_ = SpeState::VertexMenu;
      return Step::Continue;
    }
    const auto v = units::parse_distance(t->text);
    // The range is checked before the cast below, since converting a double that does not fit is
    // undefined. A fraction such as 4.5 is refused, not rounded.
    if (!v || !(*v >= 1 && *v <= 1000) || std::floor(*v) != *v) {
      return std::unexpected(reshape::other("Requires a whole number."));
    }
    if (auto ok = apply(s, JsonObject{{"option", "elevate"}, {"order", JsonValue(static_cast<std::size_t>(*v))}});
        !ok) {
      return std::unexpected(ok.error());
    }
    state_ = SpeState::VertexMenu;
    return Step::Continue;
  }

  std::expected<Step, EngineError> join_select(Session& s, const Input& in, const Spline& sp) {
    auto fed = phase_.feed(s, in);
    if (!fed) return std::unexpected(fed.error());
    if (fed->kind == SelectPhase::Fed::Kind::Continue) return Step::Continue;
    // Set before the outcome is looked at, so an empty selection and a failed join both end at the
    // top menu.
    state_ = SpeState::Main;
    if (fed->kind == SelectPhase::Fed::Kind::Nothing || fed->handles.empty()) return Step::Continue;
    // This path does not go through apply(), so it has to save the old geometry itself, and before
    // join() changes the drawing.
    auto before = curves::entity(s, *handle_);
    if (!before) return std::unexpected(before.error());
    auto used = join(s, *handle_, sp.closed, fed->handles);
    if (!used) return std::unexpected(used.error());
    undo_kinds_.push_back(std::move(before->kind));
    s.echo(fmt::format("{} object(s) joined into the spline", used->size()));
    // Recorded after the push above, so the depth counts the join's own entry. After two earlier
    // edits the join is entry 3 and depth is 3.
    join_undo_.push_back({undo_kinds_.size(), std::move(*used)});
    s.set_selection({*handle_});
    return Step::Continue;
  }

  std::expected<Step, EngineError> select_point(const Session& s, const Input& in) {
    const auto p = point_or_back(in, return_state_);
    if (!p) return Step::Continue;
    const auto m = marks(s);
    // The state is still SelectPoint here, and marks() follows return_state_ to the right list.
    // With no marks the index falls back to 0.
    mark_ = nearest(m, *p).value_or(0);
    state_ = return_state_;
    return Step::Continue;
  }

  std::expected<Step, EngineError> undo(Session& s) {
    // Objects come back only when the join is the newest entry. With a join at depth 3 and one
    // later edit there are 4 entries: the first Undo just restores geometry, and the second finds
    // 3 equal to 3 and restores the objects too.
    if (!join_undo_.empty() && join_undo_.back().depth == undo_kinds_.size()) {
      auto d = s.doc_mut();
      // Leaves before either stack is touched, so the same step can be tried again.
      if (!d) return std::unexpected(d.error());
      for (auto& [space, e] : join_undo_.back().consumed) {
        // The object goes back into the space it came from; it is skipped if that space cannot be
        // found.
        if (doc::EntityStore* store = (*d)->space_mut(space)) store->push(std::move(e));
      }
      join_undo_.pop_back();
    }
    if (undo_kinds_.empty()) {
      s.echo("All edits have been undone.");
      return Step::Continue;
    }
    doc::EntityKind kind = std::move(undo_kinds_.back());
    undo_kinds_.pop_back();
    if (auto ok = reshape::set_kind(s, *handle_, std::move(kind)); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  // Empty until the pick succeeds, and then kept for the rest of the command.
  std::optional<doc::Handle> handle_;
  std::optional<Vec2> start_tangent_;
  // Holds the geometry from before each edit, oldest first; the last entry is what the next Undo
  // writes back.
  std::vector<doc::EntityKind> undo_kinds_;
  SelectPhase phase_;
  // Holds one record for each join not yet undone, in rising depth. No depth exceeds the size of
  // undo_kinds_, as undo() drops a join's record together with its geometry.
  std::vector<JoinRecord> join_undo_;
  // Zero-based index into the list marks() returns, so its meaning depends on the state.
  std::size_t mark_ = 0;
  bool before_ = false;
  SpeState state_ = SpeState::Main;
  // Has a meaning only while state_ is SelectPoint.
  SpeState return_state_ = SpeState::Main;
};

}  // namespace

// The session is not used: the new machine has no handle yet, so it starts by asking for a spline
// whatever is selected.
std::expected<std::unique_ptr<Interactive>, EngineError> make_splinedit(const Session&) {
  return std::make_unique<SplineditM>();
}

}  // namespace kavrel::commands::splinedit
