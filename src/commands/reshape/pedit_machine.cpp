// The PEDIT machine: picks one polyline (or turns a line or an arc into
// one), offers the options and hands each change to `pedit_apply`; it keeps
// the geometry before each change so Undo can step back option by option
// inside the command's single undo step.
//
// Call flow: begin/pick -> (confirm) -> option -> width | join | decurve |
// undo | apply; option "e" -> vertex_menu -> move/insert (apply "vertex"),
// start_width -> end_width (apply "vertex" width), second_mark -> Go
// (break_poly, or apply "vertex" straighten), tangent (recorded for Fit).
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::reshape {

namespace {

// The order of the values matters: preview() draws its marker only when the state is not below
// VertexMenu, so a new state that edits vertices belongs after VertexMenu and one that acts on the
// whole polyline belongs before it. JoinSelect is the last value for which nothing is drawn.
enum class PeditState : std::uint8_t {
  PickPolyline,
  ConfirmConvert,
  OptionMenu,
  WidthAll,
  JoinSelect,
  VertexMenu,
  MoveVertex,
  InsertVertex,
  StartWidth,
  EndWidth,
  SecondMark,
  TangentDirection,
};

// A recorded vertex tangent: the vertex's point and the unit direction.
struct VertexTangent {
  // The tangent is keyed by where the vertex lies, not by its index, so inserting or erasing other
  // vertices does not attach it to the wrong one. Both tangents_json() and tangent() match it
  // within 1e-9.
  geom::Vec2 at;
  geom::Vec2 dir;
};

// The handles one vertex Break created, with the undo depth right after its
// snapshot, so the in-command Undo of that Break removes them.
struct SplitRecord {
  // Compared for equality with the size of undo_ when Undo runs, so it must be read after the
  // snapshot has been pushed.
  std::size_t depth = 0;
  std::vector<doc::Handle> made;
};

JsonValue pedit_xy(geom::Vec2 p) { return JsonValue(JsonArray{JsonValue(p.x), JsonValue(p.y)}); }

// Adds the two diagonals of a square centred on v, reaching m to each side. For v = (10, 5) and m
// = 2 they run from (8, 3) to (12, 7) and from (8, 7) to (12, 3).
void pedit_cross(std::vector<doc::EntityKind>& out, geom::Vec2 v, double m) {
  out.emplace_back(doc::Line{{v.x - m, v.y - m, 0}, {v.x + m, v.y + m, 0}});
  out.emplace_back(doc::Line{{v.x - m, v.y + m, 0}, {v.x + m, v.y - m, 0}});
}

// A keyword arrives as its declared text; typed text is compared the same
// way, trimmed and lower-cased.
std::optional<std::string> typed_word(const Input& in) {
  // A keyword such as "Edit vertex" comes out as "edit vertex", so the menu handlers compare
  // against lower-case words, spaces included. Input that is neither a keyword nor text, such as a
  // point or Enter, gives nullopt.
  if (const auto* kw = in.as<Input::Keyword>()) return ascii_lowercase(trim_white_space(kw->word));
  if (const auto* t = in.as<Input::Text>()) return ascii_lowercase(trim_white_space(t->text));
  return std::nullopt;
}

class PeditM final : public Interactive {
 public:
  std::string name() const override { return "PEDIT"; }

  // Uses a selection made beforehand only when it holds exactly one object and that object is a
  // polyline. In the other cases, a single line or arc included, the state stays PickPolyline and
  // the user is asked to pick.
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    const auto sel = s.selection();
    if (sel.size() != 1) return Step::Continue;
    auto e = curves::entity(s, sel.front());
    if (!e) return std::unexpected(e.error());
    if (const auto* pl = e->kind.get_if<doc::LwPolyline>()) {
      target_ = e->handle;
      // Keeps the vertices as they were at the start, which decurve() puts back later.
      saved_ = pl->vertices;
      state_ = PeditState::OptionMenu;
    }
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    Accept keys;
    // Enter is accepted in the prompts built from this base, and each state adds points or numbers
    // to its own copy.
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
      case PeditState::VertexMenu:
        return Prompt::ask("Enter a vertex editing option", keys)
            .kw({"Next", "Previous", "Break", "Insert", "Move", "Regen", "Straighten", "Tangent", "Width", "eXit"})
            .with_default("N");
      case PeditState::MoveVertex:
      case PeditState::InsertVertex: {
        Accept a = keys;
        a.point = true;
        return Prompt::ask(state_ == PeditState::MoveVertex ? "Specify new location for marked vertex"
                                                            : "Specify location for new vertex",
                           a);
      }
      case PeditState::StartWidth:
      case PeditState::EndWidth: {
        Accept a = keys;
        a.number = true;
        if (state_ == PeditState::StartWidth) return Prompt::ask("Specify starting width for next segment", a);
        // The default is shown with four decimals, but end_width() uses the unrounded start_width_
        // when Enter is pressed. A start of 0.123456 is shown as 0.1235 and applied as 0.123456.
        return Prompt::ask("Specify ending width for next segment", a).with_default(fmt::format("{:.4f}", start_width_));
      }
      case PeditState::SecondMark:
        return Prompt::ask("Enter an option", keys).kw({"Next", "Previous", "Go", "eXit"}).with_default("N");
      case PeditState::TangentDirection: {
        Accept a = keys;
        a.point = true;
        a.number = true;
        Prompt p = Prompt::ask("Specify direction of vertex tangent", a);
        // The base is the marked vertex, the same point from which tangent() measures the
        // direction. It is left unset when the mark has no vertex.
        if (const auto v = marked(s)) p.base = *v;
        return p;
      }
      // Leaves the switch so that the option menu is built below, since its first keyword depends
      // on the polyline's current state.
      case PeditState::OptionMenu: break;
    }
    const auto pl = poly(s);
    // Offers only the change that makes sense now: Open for a closed polyline, otherwise Close.
    // Close is also shown when the polyline cannot be read.
    const std::string_view first = pl && pl->closed ? "Open" : "Close";
    return Prompt::ask("Enter an option", keys)
        .kw({first, "Join", "Width", "Edit vertex", "Fit", "Spline", "Decurve", "Ltype gen", "Reverse", "Undo"});
  }

  // Hands the input to the handler of the current state, and the handlers choose the next state
  // themselves. A handler that returns an error before setting state_ leaves the same prompt up
  // for another try.
  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    switch (state_) {
      case PeditState::PickPolyline: return pick(s, in);
      case PeditState::ConfirmConvert: return confirm(s, in);
      case PeditState::OptionMenu: return option(s, in);
      case PeditState::WidthAll: return width(s, in);
      case PeditState::JoinSelect: return join(s, in);
      case PeditState::VertexMenu: return vertex_menu(s, in);
      case PeditState::MoveVertex:
      case PeditState::InsertVertex: return place_vertex(s, in);
      case PeditState::StartWidth: return start_width(in);
      case PeditState::EndWidth: return end_width(s, in);
      case PeditState::SecondMark: return second_mark(s, in);
      case PeditState::TangentDirection: return tangent(s, in);
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, geom::Vec2 cursor) const override {
    std::vector<doc::EntityKind> out;
    // Relies on the order of PeditState: the states from PickPolyline to JoinSelect show no
    // marker.
    if (state_ < PeditState::VertexMenu) return out;
    const auto pl = poly(s);
    // The mark is checked against the current vertices, because the polyline is read afresh on
    // each call and may be gone or shorter.
    if (!pl || mark_ >= pl->vertices.size()) return out;
    // The arm length is given in pixels and turned into drawing units, so the cross keeps its size
    // on screen at any zoom. With a pixel size of 0.5 the arm is 4 units.
    const double m = 8 * s.pixel_size();
    const geom::Vec2 v = pl->vertices[mark_].p;
    pedit_cross(out, v, m);
    // These three states wait for a point that relates to the marked vertex, so a line is drawn
    // from that vertex to the cursor.
    if (state_ == PeditState::MoveVertex || state_ == PeditState::InsertVertex ||
        state_ == PeditState::TangentDirection) {
      out.emplace_back(doc::Line{{v.x, v.y, 0}, {cursor.x, cursor.y, 0}});
    }
    if (state_ == PeditState::SecondMark && mark2_ < pl->vertices.size()) pedit_cross(out, pl->vertices[mark2_].p, m);
    return out;
  }

 private:
  Prompt join_prompt() const {
    Prompt p = phase_.prompt();
    p.text = phase_.remove ? "Remove objects" : phase_.single ? "Select object" : "Select objects";
    return p;
  }

  // Returns a copy of the target's current geometry, so a caller can go on using it while the
  // drawing is being changed; second_mark() passes such a copy to break_poly. Gives nullopt when
  // there is no target, it cannot be read or it is not a polyline.
  std::optional<doc::LwPolyline> poly(const Session& s) const {
    if (!target_) return std::nullopt;
    auto e = curves::entity(s, *target_);
    if (!e) return std::nullopt;
    const auto* pl = e->kind.get_if<doc::LwPolyline>();
    return pl != nullptr ? std::optional(*pl) : std::nullopt;
  }

  // Pushes the target's whole geometry onto undo_. It must run before the change, as undo() writes
  // back exactly what was stored here.
  void snapshot(const Session& s) {
    if (!target_) return;
    if (auto e = curves::entity(s, *target_)) undo_.push_back(e->kind);
  }

  // Runs one option through pedit_apply with a snapshot taken first, so that undo() can reverse
  // it. The snapshot belongs to a change that went through: a refused option takes it off again,
  // or Undo would spend a step on nothing.
  std::expected<Step, EngineError> apply(Session& s, std::string_view option, const JsonValue& p) {
    if (!target_) return std::unexpected(other("No polyline."));
    snapshot(s);
    // Read after the snapshot, so it counts the entry just pushed.
    const std::size_t depth = undo_.size();
    auto r = pedit_apply(s, *target_, option, p);
    if (!r) {
      if (undo_.size() == depth && depth > 0) undo_.pop_back();
      return std::unexpected(r.error());
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> pick(Session& s, const Input& in) {
    // Enter before anything is picked cancels the command, whereas Enter in the option menu ends
    // it as done.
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
    // Set before the kind is known, because both accepted branches need it. The last branch clears
    // it again, so an object that cannot be edited never stays behind as the target.
    target_ = e->handle;
    if (const auto* pl = e->kind.get_if<doc::LwPolyline>()) {
      saved_ = pl->vertices;
      state_ = PeditState::OptionMenu;
    } else if (e->kind.get_if<doc::Line>() != nullptr || e->kind.get_if<doc::Arc>() != nullptr) {
      // A line or an arc is only remembered here. It is rewritten in confirm(), after the user has
      // answered.
      state_ = PeditState::ConfirmConvert;
    } else {
      target_.reset();
      return std::unexpected(other("Object selected is not a polyline."));
    }
    s.set_selection({*target_});
    return Step::Continue;
  }

  std::expected<Step, EngineError> confirm(Session& s, const Input& in) {
    const auto word = typed_word(in);
    // Only an answer beginning with "n" declines, and the object is then left as it is. Other
    // input goes on to convert, which is how Enter takes the default Y.
    if (word && word->starts_with('n')) return Step::Done;
    if (!target_) return std::unexpected(other("No object."));
    auto e = curves::entity(s, *target_);
    if (!e) return std::unexpected(e.error());
    // Refused here rather than after the question, so a locked line is never
    // rewritten.
    if (curves::is_locked(s, *target_)) return std::unexpected(other("The object is on a locked layer."));
    auto pl = as_lwpoly(e->kind);
    if (!pl) return std::unexpected(other("Cannot convert."));
    // Copied before *pl is moved into set_kind on the next line. The conversion itself takes no
    // snapshot, so Undo inside the command goes back to the converted polyline and not to the line
    // or arc.
    saved_ = pl->vertices;
    if (auto ok = set_kind(s, *target_, std::move(*pl)); !ok) return std::unexpected(ok.error());
    state_ = PeditState::OptionMenu;
    return Step::Continue;
  }

  std::expected<Step, EngineError> option(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) {
      // The selection is emptied when the command ends normally, so the edited polyline does not
      // stay selected.
      s.set_selection({});
      return Step::Done;
    }
    const auto word = typed_word(in);
    if (!word) return Step::Continue;
    // An empty object for the options that need no parameters.
    const JsonValue none = JsonValue(JsonObject{});
    const std::string& w = *word;
    // Both Close and Open are recognised whichever of them the prompt offers, so typing the other
    // one still reaches pedit_apply.
    if (w == "c" || w == "close") return apply(s, "close", none);
    if (w == "o" || w == "open") return apply(s, "open", none);
    if (w == "j" || w == "join") {
      // Starts a fresh selection, so objects gathered by an earlier Join are not carried into this
      // one.
      phase_ = SelectPhase{};
      state_ = PeditState::JoinSelect;
      return Step::Continue;
    }
    if (w == "w" || w == "width") {
      state_ = PeditState::WidthAll;
      return Step::Continue;
    }
    if (w == "e" || w == "edit vertex") {
      // Vertex editing starts at the first vertex each time, so a mark left from an earlier visit
      // cannot point past the end after an Undo or Decurve.
      mark_ = 0;
      state_ = PeditState::VertexMenu;
      return Step::Continue;
    }
    // The tangents are turned into vertex indexes at this moment, since edits made after they were
    // recorded may have renumbered the vertices.
    if (w == "f" || w == "fit") return apply(s, "fit", JsonValue(JsonObject{{"tangents", tangents_json(s)}}));
    if (w == "s" || w == "spline") return apply(s, "spline", none);
    if (w == "d" || w == "decurve") return decurve(s);
    if (w == "l" || w == "ltype gen") return apply(s, "ltypegen", none);
    if (w == "r" || w == "reverse") return apply(s, "reverse", none);
    if (w == "u" || w == "undo") return undo(s);
    return std::unexpected(other("Invalid option keyword."));
  }

  std::expected<Step, EngineError> width(Session& s, const Input& in) {
    const auto* t = in.as<Input::Text>();
    // Anything but text, Enter for example, goes back to the option menu with the widths
    // unchanged.
    if (t == nullptr) {
      state_ = PeditState::OptionMenu;
      return Step::Continue;
    }
    const auto w = units::parse_distance(t->text);
    // Written as a negated >= so that a NaN is refused along with negative numbers. Zero is a
    // valid width.
    if (!w || !(*w >= 0)) return std::unexpected(other("Requires a non-negative width."));
    auto r = apply(s, "width", JsonValue(JsonObject{{"width", JsonValue(*w)}}));
    // On failure the state stays WidthAll, so another width can be typed.
    if (!r) return r;
    state_ = PeditState::OptionMenu;
    return Step::Continue;
  }

  std::expected<Step, EngineError> join(Session& s, const Input& in) {
    auto fed = phase_.feed(s, in);
    if (!fed) return std::unexpected(fed.error());
    // The selection is still being built, so nothing is joined yet and the same prompt stays.
    if (fed->kind == SelectPhase::Fed::Kind::Continue) return Step::Continue;
    // Finishing with nothing selected is not an error. It returns to the option menu before a
    // snapshot is taken, so no undo step is added.
    if (fed->kind == SelectPhase::Fed::Kind::Nothing || fed->handles.empty()) {
      state_ = PeditState::OptionMenu;
      return Step::Continue;
    }
    if (!target_) return std::unexpected(other("No polyline."));
    // Checked before the snapshot, so a locked polyline leaves undo_ untouched.
    if (curves::is_locked(s, *target_)) return std::unexpected(other("The object is on a locked layer."));
    snapshot(s);
    const std::size_t depth = undo_.size();
    auto n = pedit_join(s, *target_, fed->handles, 0);
    if (!n) {
      if (undo_.size() == depth && depth > 0) undo_.pop_back();
      return std::unexpected(n.error());
    }
    s.echo(std::to_string(*n) + " segments added to polyline");
    // Makes the joined polyline the selection again, in place of the objects picked for the join.
    s.set_selection({*target_});
    state_ = PeditState::OptionMenu;
    return Step::Continue;
  }

  // Puts back the vertices saved at pick or conversion with each bulge set to 0, so the result is
  // made of straight segments. The other properties, such as whether it is closed, come from the
  // polyline as it is now.
  std::expected<Step, EngineError> decurve(Session& s) {
    if (!target_) return std::unexpected(other("No polyline."));
    const auto pl = poly(s);
    // Without a readable polyline or saved vertices there is nothing to restore from, so the
    // choice is left to pedit_apply.
    if (!pl || !saved_) return apply(s, "decurve", JsonValue(JsonObject{}));
    // Every option refuses a locked polyline; the restore is no exception.
    if (curves::is_locked(s, *target_)) return std::unexpected(other("The object is on a locked layer."));
    snapshot(s);
    doc::LwPolyline out = *pl;
    out.vertices = *saved_;
    for (geom::PolyVertex& v : out.vertices) v.bulge = 0;
    if (auto ok = set_kind(s, *target_, std::move(out)); !ok) {
      undo_.pop_back();
      return std::unexpected(ok.error());
    }
    return Step::Continue;
  }

  // Steps back one change by writing the latest snapshot over the target. If that change was a
  // Break, the extra polylines it created are removed first, since the snapshot holds only the
  // target's own geometry.
  std::expected<Step, EngineError> undo(Session& s) {
    // Example: one change makes the depth 1, a Break makes it 2 and records 2, a later change
    // makes it 3. The first Undo sees 3 and only restores; the second sees 2, matches the record
    // and removes the pieces too.
    if (!splits_.empty() && splits_.back().depth == undo_.size()) {
      auto d = s.doc_mut();
      if (!d) return std::unexpected(d.error());
      for (const doc::Handle h : splits_.back().made) (void)(*d)->remove_entity(h);
      splits_.pop_back();
    }
    // With nothing left to undo the menu simply stays open.
    if (undo_.empty()) return Step::Continue;
    doc::EntityKind kind = std::move(undo_.back());
    undo_.pop_back();
    if (!target_) return Step::Continue;
    if (auto ok = set_kind(s, *target_, std::move(kind)); !ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  // [SECTION] Vertex editing

  // The vertex count the marker walks over: at least 1.
  std::size_t marker_count(const Session& s) const {
    const auto pl = poly(s);
    // A polyline that cannot be read counts as 1 and not 0, because next_of and prev_of divide by
    // this number.
    return pl && pl->vertices.size() >= 2 ? pl->vertices.size() : 1;
  }
  // Wraps past the last vertex, on open polylines too: with n = 4, index 3 goes to 0.
  static std::size_t next_of(std::size_t i, std::size_t n) { return (i + 1) % n; }
  // Adds n before subtracting, since the index is unsigned and 0 - 1 would wrap to a huge value.
  // With n = 4, index 0 gives 7 % 4 = 3.
  static std::size_t prev_of(std::size_t i, std::size_t n) { return (i + n - 1) % n; }

  std::optional<geom::Vec2> marked(const Session& s) const {
    const auto pl = poly(s);
    if (!pl || mark_ >= pl->vertices.size()) return std::nullopt;
    return pl->vertices[mark_].p;
  }

  // Builds the list for Fit by looking up each current vertex among the recorded points. A vertex
  // moved since its tangent was recorded no longer matches and is left out.
  JsonValue tangents_json(const Session& s) const {
    JsonArray out;
    const auto pl = poly(s);
    if (!pl) return JsonValue(std::move(out));
    for (std::size_t i = 0; i < pl->vertices.size(); ++i) {
      const geom::Vec2 p = pl->vertices[i].p;
      const auto it = std::ranges::find_if(tangents_, [&](const VertexTangent& t) { return t.at.dist(p) <= 1e-9; });
      if (it == tangents_.end()) continue;
      out.push_back(JsonValue(JsonObject{{"index", JsonValue(i)}, {"direction", pedit_xy(it->dir)}}));
    }
    return JsonValue(std::move(out));
  }

  JsonValue vertex_params(std::string_view action) const {
    return JsonValue(JsonObject{{"action", JsonValue(action)}, {"index", JsonValue(mark_)}});
  }

  std::expected<Step, EngineError> vertex_menu(Session& s, const Input& in) {
    const std::size_t n = marker_count(s);
    if (in.is<Input::Enter>()) {
      // Enter acts as Next, in line with the prompt's default of N.
      mark_ = next_of(mark_, n);
      return Step::Continue;
    }
    const auto word = typed_word(in);
    if (!word || word->empty()) return Step::Continue;
    const std::string& w = *word;
    if (w == "n" || w == "next") {
      mark_ = next_of(mark_, n);
    } else if (w == "p" || w == "previous") {
      mark_ = prev_of(mark_, n);
    } else if (w == "b" || w == "break" || w == "s" || w == "straighten") {
      // The second mark starts on the first one, so Go at once acts on a single vertex: Break
      // splits there and Straighten flattens the segment that follows.
      mark2_ = mark_;
      // The branch accepts only the break and straighten words, so the first letter is enough to
      // tell them apart for second_mark().
      breaking_ = w.front() == 'b';
      state_ = PeditState::SecondMark;
    } else if (w == "i" || w == "insert") {
      state_ = PeditState::InsertVertex;
    } else if (w == "m" || w == "move") {
      state_ = PeditState::MoveVertex;
    } else if (w == "r" || w == "regen") {
      // Nothing to redo: the drawing is always current.
    } else if (w == "t" || w == "tangent") {
      state_ = PeditState::TangentDirection;
    } else if (w == "w" || w == "width") {
      state_ = PeditState::StartWidth;
    } else if (w == "x" || w == "exit") {
      state_ = PeditState::OptionMenu;
    } else {
      return std::unexpected(other("Invalid option keyword."));
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> place_vertex(Session& s, const Input& in) {
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) {
      state_ = PeditState::VertexMenu;
      return Step::Continue;
    }
    // Both states share this handler, and the state alone tells an insert from a move.
    const bool insert = state_ == PeditState::InsertVertex;
    JsonValue p = vertex_params(insert ? "insert" : "move");
    // vertex_params always builds an object, so the pointer from if_object() is not null here.
    p.if_object()->set("to", pedit_xy(pt->p));
    auto r = apply(s, "vertex", p);
    if (!r) return r;
    // The new vertex goes in right after the marked one, so the mark moves on to it: inserting at
    // 2 creates vertex 3. Repeated inserts therefore follow one another along the line.
    if (insert) ++mark_;
    state_ = PeditState::VertexMenu;
    return Step::Continue;
  }

  std::expected<Step, EngineError> start_width(const Input& in) {
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) {
      state_ = PeditState::VertexMenu;
      return Step::Continue;
    }
    const auto w = units::parse_distance(t->text);
    if (!w || !(*w >= 0)) return std::unexpected(other("Requires a non-negative width."));
    // Only stored for now. The polyline changes in end_width(), so both widths make up one undo
    // step.
    start_width_ = *w;
    state_ = PeditState::EndWidth;
    return Step::Continue;
  }

  std::expected<Step, EngineError> end_width(Session& s, const Input& in) {
    // Input other than text, such as Enter, keeps the start width and gives a segment of even
    // width.
    double end = start_width_;
    if (const auto* t = in.as<Input::Text>()) {
      const auto w = units::parse_distance(t->text);
      if (!w || !(*w >= 0)) return std::unexpected(other("Requires a non-negative width."));
      end = *w;
    }
    JsonValue p = vertex_params("width");
    p.if_object()->set("startWidth", JsonValue(start_width_));
    p.if_object()->set("endWidth", JsonValue(end));
    auto r = apply(s, "vertex", p);
    if (!r) return r;
    state_ = PeditState::VertexMenu;
    return Step::Continue;
  }

  std::expected<Step, EngineError> second_mark(Session& s, const Input& in) {
    const std::size_t n = marker_count(s);
    if (in.is<Input::Enter>()) {
      // Only the second mark walks here. The first stays put, as the pair sets the span to act on.
      mark2_ = next_of(mark2_, n);
      return Step::Continue;
    }
    const auto word = typed_word(in);
    if (!word || word->empty()) return Step::Continue;
    const std::string& w = *word;
    if (w == "n" || w == "next") {
      mark2_ = next_of(mark2_, n);
      return Step::Continue;
    }
    if (w == "p" || w == "previous") {
      mark2_ = prev_of(mark2_, n);
      return Step::Continue;
    }
    if (w == "x" || w == "exit") {
      state_ = PeditState::VertexMenu;
      return Step::Continue;
    }
    if (w != "g" && w != "go") return std::unexpected(other("Invalid option keyword."));
    if (breaking_) {
      if (!target_) return std::unexpected(other("No polyline."));
      const auto pl = poly(s);
      if (!pl) return std::unexpected(other("No polyline."));
      // Break does not go through apply(), because the handles it creates are needed for the undo
      // record, so it takes its own snapshot.
      snapshot(s);
      const std::size_t depth = undo_.size();
      auto made = pedit_vertex::break_poly(s, *target_, *pl, mark_, mark2_);
      if (!made) {
        if (undo_.size() == depth && depth > 0) undo_.pop_back();
        return std::unexpected(made.error());
      }
      // The first handle is the original polyline, which Undo restores from the snapshot, so only
      // the handles after it are recorded for removal.
      splits_.push_back({depth, std::vector<doc::Handle>(made->begin() + 1, made->end())});
    } else {
      JsonValue p = vertex_params("straighten");
      p.if_object()->set("index2", JsonValue(mark2_));
      auto r = apply(s, "vertex", p);
      if (!r) return r;
    }
    const auto now = poly(s);
    const std::size_t count = now ? now->vertices.size() : 0;
    // The lower mark survives both actions, limited to the last remaining vertex. With six
    // vertices and marks 1 and 4, Straighten leaves four, and the mark becomes min(1, 4, 3) = 1.
    mark_ = std::min({mark_, mark2_, count == 0 ? std::size_t{0} : count - 1});
    state_ = PeditState::VertexMenu;
    return Step::Continue;
  }

  std::expected<Step, EngineError> tangent(Session& s, const Input& in) {
    const auto v = marked(s);
    if (!v) return std::unexpected(other("No vertex."));
    if (in.is<Input::Enter>()) {
      state_ = PeditState::VertexMenu;
      return Step::Continue;
    }
    geom::Vec2 dir;
    if (const auto* pt = in.as<Input::Point>()) {
      dir = pt->p - *v;
    } else if (const auto* t = in.as<Input::Text>()) {
      const auto a = s.angle_settings().direction(t->text);
      if (!a) return std::unexpected(other("Requires a point or an angle."));
      dir = {std::cos(*a), std::sin(*a)};
    } else {
      return Step::Continue;
    }
    const double len = dir.length();
    // Guards the division below: a point on the vertex itself has no direction. The negated
    // comparison also refuses a NaN length.
    if (!(len > 1e-12)) return std::unexpected(other("Specify a point away from the vertex."));
    // Replaces an earlier tangent at this vertex. tangents_json() takes the first match, so an old
    // entry left in the list would win over the new one.
    std::erase_if(tangents_, [&](const VertexTangent& t) { return t.at.dist(*v) <= 1e-9; });
    tangents_.push_back({*v, dir / len});
    state_ = PeditState::VertexMenu;
    return Step::Continue;
  }

  std::optional<doc::Handle> target_;
  // The geometry before each change, newest last. Its size also serves as the depth stored in
  // splits_, so changes have to push and pop in step.
  std::vector<doc::EntityKind> undo_;
  SelectPhase phase_;
  std::vector<VertexTangent> tangents_;
  std::vector<SplitRecord> splits_;
  // The vertices at pick or conversion, kept for Decurve and not updated by later edits.
  std::optional<std::vector<geom::PolyVertex>> saved_;
  std::size_t mark_ = 0;
  double start_width_ = 0;
  // The far end of the span for Break and Straighten, which may lie before or after mark_.
  std::size_t mark2_ = 0;
  bool breaking_ = false;
  PeditState state_ = PeditState::PickPolyline;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_pedit(const Session&) {
  return std::make_unique<PeditM>();
}

}  // namespace kavrel::commands::reshape
