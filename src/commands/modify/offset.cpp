// OFFSET: a copy stored beside its source, the scripted form, and the
// machine that asks for a distance (typed, two points or Through) and then
// for objects and sides, with an undo of the last copy.
//
// Call flow of OffsetM:
//   begin ──► distance phase { number | two points | Through | Erase? | Layer? }
//         ──► { select object ──► side point(s) ──► copy }* ──► Exit | Enter
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/modify/offset.hpp"
#include "commands/modify/work.hpp"
#include "doc/header.hpp"
#include "engine/curves.hpp"
#include "engine/registry.hpp"
#include "engine/select/select.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::modify {

namespace {

constexpr std::string_view kOffsetId = "offset";

// A result of -1 stands for no stored distance or no drawing; the prompt then offers Through as
// its default.
double offset_dist_var(const Session& s) {
  const doc::Drawing* d = s.drawing();
  return d != nullptr ? d->header->f64("OFFSETDIST", -1) : -1;
}

std::expected<void, EngineError> set_header_int(Session& s, std::string_view name, std::int64_t v) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set(name, doc::HVal::from_int(v));
  return {};
}

std::expected<void, EngineError> set_offset_dist(Session& s, double v) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set("OFFSETDIST", doc::HVal::from_real(v));
  return {};
}

// The smallest distance from p to the flattened outline of the object.
double through_distance(const doc::Drawing& d, const doc::Entity& e, geom::Vec2 p) {
  // Stays infinite when the object yields no outline at all.
  double best = std::numeric_limits<double>::infinity();
  for (const auto& line : select::hit_polylines(d, e, 1e-4)) {
    // A one-point outline has no segment for the loop below, so its distance is taken directly.
    if (line.size() == 1) best = std::min(best, p.dist(line[0]));
    // Written as k + 1 < size because size() - 1 would wrap round to a huge number on an empty
    // outline.
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
      const geom::Vec2 a = line[k];
      const geom::Vec2 ab = line[k + 1] - a;
      const double l2 = ab.length_sq();
      // The nearest point is the projection onto the segment, clamped to its ends. From (0,0) to
      // (10,0) with p at (13,4) the factor 1.3 becomes 1, so q is (10,0) and the distance 5. A
      // segment of no length uses its start and avoids dividing by zero.
      const geom::Vec2 q = l2 <= 1e-18 ? a : a + ab * std::clamp((p - a).dot(ab) / l2, 0.0, 1.0);
      best = std::min(best, p.dist(q));
    }
  }
  return best;
}

}  // namespace

// Missing variables read as 0, which keeps the source and uses its layer; a value other than 0
// switches the option on.
OffsetOptions offset_options(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return {};
  return OffsetOptions{d->header->i64("OFFSETERASE", 0) != 0, d->header->i64("OFFSETLAYER", 0) != 0};
}

// Stores ready geometry with the source's properties and returns the new handle. The copy and the
// optional removal of the source go into one working drawing and one commit, so neither can happen
// without the other.
std::expected<doc::Handle, EngineError> add_offset(Session& s, const doc::Entity& source, doc::EntityKind kind,
                                                   bool layer_current, bool erase) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // The copy goes where its source lies, whichever space is current.
  const auto space = d->space_of(source.handle);
  if (!space) return std::unexpected(bad(kOffsetId, "no such object"));
  doc::Drawing w = *d;
  doc::Common common = source.common;
  if (layer_current) common.layer = d->header->str("CLAYER", "0");
  auto h = work::push(w, *space, doc::Entity{std::move(kind), std::move(common), {}});
  if (!h) return std::unexpected(h.error());
  // A locked source stays even when erasing is asked for; its copy is still added.
  if (erase && !work::locked(w, source)) w.remove_entity(source.handle);
  if (auto ok = work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  return *h;
}

// The scripted form offsets just the first target. It takes the layer and erase choices from its
// parameters and does not read the stored options that the interactive machine uses.
std::expected<JsonValue, EngineError> run_offset(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return std::unexpected(bad(kOffsetId, "`handle` is required"));
  auto distance = f64_req(kOffsetId, p, "distance");
  if (!distance) return std::unexpected(distance.error());
  auto side = point_req(kOffsetId, p, "side");
  if (!side) return std::unexpected(side.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::EntityRef e = d->entity(targets->front());
  if (!e) return std::unexpected(bad(kOffsetId, "no such object"));
  // The sign of the distance is dropped, so -5 and 5 act alike; the side point is handed over to
  // tell the direction.
  auto kind = offset_kind(e->kind, std::fabs(*distance), *side);
  if (!kind) return std::unexpected(bad(kOffsetId, "cannot offset that object"));
  bool layer_current = false;
  // A `layer` that is missing or not a string means the source's layer. A string is compared
  // without regard to case, and an unknown word is refused before anything is written.
  if (const JsonValue* l = p.find("layer"); l != nullptr && l->if_string() != nullptr) {
    const std::string word = ascii_lowercase(*l->if_string());
    if (word != "source" && word != "current") {
      return std::unexpected(bad(kOffsetId, "`layer` is \"source\" or \"current\""));
    }
    layer_current = word == "current";
  }
  const doc::Entity source = *e;
  auto h = add_offset(s, source, std::move(*kind), layer_current, bool_or(p, "erase", false));
  if (!h) return std::unexpected(h.error());
  return JsonValue(JsonObject{{"handle", JsonValue(ascii_uppercase(h->hex()))}});
}

namespace {

// While one of the questions is open, it takes over both the prompt and the input; Normal returns
// to the phase that was interrupted.
enum class OffsetMode : std::uint8_t { Normal, EraseQuestion, LayerQuestion };

// A typed point and a picked object count the same: of a pick just the hit point is used, and
// on_select searches for the object again.
std::optional<geom::Vec2> offset_point_of(const Input& in) {
  if (const auto* pt = in.as<Input::Point>()) return pt->p;
  if (const auto* pk = in.as<Input::Picked>()) return pk->hit.point;
  return std::nullopt;
}

// The phase follows from the fields. Until distance_ or through_ is set the machine asks for a
// distance; after that an empty source_ means it waits for an object, a filled one that it waits
// for a side point. Neither distance_ nor through_ is cleared again, so one run keeps its distance
// for all copies.
class OffsetM final : public Interactive {
 public:
  std::string name() const override { return "OFFSET"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // Objects selected before the command are not used; each source is picked in turn.
    s.set_selection({});
    const OffsetOptions o = offset_options(s);
    s.echo(std::string("Current settings: Erase source=") + (o.erase ? "Yes" : "No") +
           "  Layer=" + (o.layer_current ? "Current" : "Source") + "  OFFSETGAPTYPE=0");
    return Step::Continue;
  }

  // The tests run in the same order as those in input(), so the question shown is the one the next
  // answer goes to. Keep the two in step when adding a phase.
  Prompt prompt(const Session& s) const override {
    const Accept answer{.text = true, .enter = true};
    const Accept point{.point = true, .enter = true};
    const OffsetOptions o = offset_options(s);
    if (mode_ == OffsetMode::EraseQuestion) {
      return Prompt::ask("Erase source object after offsetting?", answer)
          .kw({"Yes", "No"})
          .with_default(o.erase ? "Yes" : "No");
    }
    if (mode_ == OffsetMode::LayerQuestion) {
      return Prompt::ask("Enter layer option for offset objects", answer)
          .kw({"Current", "Source"})
          .with_default(o.layer_current ? "Current" : "Source");
    }
    if (!distance_ && !through_) {
      if (first_) {
        Prompt p = Prompt::ask("Specify second point", point);
        p.base = first_;
        return p;
      }
      const double v = offset_dist_var(s);
      return Prompt::ask("Specify offset distance", {.point = true, .number = true, .enter = true})
          .kw({"Through", "Erase", "Layer"})
          .with_default(v >= 0 ? fmt_real(v) : "Through");
    }
    if (source_) {
      const std::string text = through_ ? "Specify through point" : "Specify point on side to offset";
      // The defaults name what Enter does in input(): with Multiple on it moves to the next
      // object, otherwise it ends the command.
      if (multiple_) return Prompt::ask(text, point).kw({"Exit", "Undo"}).with_default("next object");
      return Prompt::ask(text, point).kw({"Exit", "Multiple", "Undo"}).with_default("Exit");
    }
    return Prompt::ask("Select object to offset", point).kw({"Exit", "Undo"}).with_default("Exit");
  }

  std::vector<doc::EntityKind> preview(const Session& s, geom::Vec2 cursor) const override {
    std::vector<doc::EntityKind> out;
    const bool finite = std::isfinite(cursor.x) && std::isfinite(cursor.y);
    // first_ is set just between the two points that measure a distance, and the preview is then
    // the line being measured. Each way out of the distance phase clears it, so later previews
    // show the offset.
    if (first_) {
      if (finite) out.emplace_back(doc::Line{{first_->x, first_->y, 0}, {cursor.x, cursor.y, 0}});
      return out;
    }
    const doc::Drawing* d = s.drawing();
    if (!source_ || d == nullptr) return out;
    const doc::EntityRef e = d->entity(*source_);
    if (!e) return out;
    const double dist =
        through_ ? select::entity_distance(*d, *e, cursor.x, cursor.y, 0.001) : distance_.value_or(0);
    if (auto k = offset_kind(e->kind, dist, cursor)) out.push_back(std::move(*k));
    return out;
  }

  // An open question comes first, then the distance phase, and just after those are points read as
  // objects or sides. A point given in the distance phase is therefore never taken for a
  // selection.
  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (mode_ != OffsetMode::Normal) return on_question(s, in);
    if (!distance_ && !through_) return on_distance(s, in);
    if (const auto p = offset_point_of(in)) {
      if (!source_) return on_select(s, *p);
      return on_side(s, *p);
    }
    if (const auto* kw = in.as<Input::Keyword>()) {
      const std::string w = ascii_lowercase(kw->word);
      if (w == "exit") {
        s.set_selection({});
        return Step::Done;
      }
      if (w == "undo") undo_last(s);
      // Multiple needs a source to chain from, so it has no effect before an object is picked.
      if (w == "multiple" && source_) multiple_ = true;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      // The first Enter in Multiple ends the chain and asks for another object; a second one, with
      // no source left, ends the command.
      if (multiple_ && source_) {
        multiple_ = false;
        source_.reset();
        s.set_selection({});
        return Step::Continue;
      }
      s.set_selection({});
      return Step::Done;
    }
    return Step::Continue;
  }

 private:
  std::expected<Step, EngineError> on_question(Session& s, const Input& in) {
    std::string_view text;
    if (const auto* kw = in.as<Input::Keyword>()) text = kw->word;
    if (const auto* tx = in.as<Input::Text>()) text = tx->text;
    text = trim_white_space(text);
    // An empty answer by Enter, keyword or text closes the question and keeps the stored value.
    // Other input, such as a point, leaves the question open.
    if (text.empty()) {
      if (in.is<Input::Enter>() || in.as<Input::Keyword>() != nullptr || in.as<Input::Text>() != nullptr) {
        mode_ = OffsetMode::Normal;
      }
      return Step::Continue;
    }
    // Just the first letter decides, in either case: "Y" and "yes" both count as Yes. Another
    // letter is an error that leaves mode_ alone, so the same question is asked again.
    const char c = ascii_lower(text.front());
    const bool erase_q = mode_ == OffsetMode::EraseQuestion;
    const char yes = erase_q ? 'y' : 'c';
    const char no = erase_q ? 'n' : 's';
    if (c != yes && c != no) return std::unexpected(EngineError::message("Invalid option keyword."));
    if (auto ok = set_header_int(s, erase_q ? "OFFSETERASE" : "OFFSETLAYER", c == yes ? 1 : 0); !ok) {
      return std::unexpected(ok.error());
    }
    mode_ = OffsetMode::Normal;
    return Step::Continue;
  }

  // Two picks on the same spot give 0 and are refused. first_ is kept then, so another second
  // point can follow. The distance is stored in the drawing before distance_ is set, so a failed
  // write leaves the machine in the distance phase.
  std::expected<Step, EngineError> set_distance(Session& s, double d) {
    if (!std::isfinite(d) || !(d > 0)) return std::unexpected(EngineError::message("Requires a positive distance."));
    if (auto ok = set_offset_dist(s, d); !ok) return std::unexpected(ok.error());
    distance_ = d;
    first_.reset();
    return Step::Continue;
  }

  std::expected<Step, EngineError> on_distance(Session& s, const Input& in) {
    if (const auto* kw = in.as<Input::Keyword>()) {
      const std::string w = ascii_lowercase(kw->word);
      if (w == "erase") mode_ = OffsetMode::EraseQuestion;
      if (w == "layer") mode_ = OffsetMode::LayerQuestion;
      if (w == "through") {
        // Through ends the distance phase without touching the stored OFFSETDIST.
        through_ = true;
        first_.reset();
      }
      return Step::Continue;
    }
    if (const auto p = offset_point_of(in)) {
      if (!std::isfinite(p->x) || !std::isfinite(p->y)) return std::unexpected(EngineError::message("Invalid point."));
      // The first point is just remembered; the second one turns the pair into a distance.
      if (!first_) {
        first_ = *p;
        return Step::Continue;
      }
      return set_distance(s, first_->dist(*p));
    }
    if (const auto* tx = in.as<Input::Text>()) {
      const auto d = units::parse_distance(tx->text);
      if (!d || !std::isfinite(*d) || !(*d > 0)) {
        return std::unexpected(EngineError::message("Requires a positive distance."));
      }
      return set_distance(s, *d);
    }
    if (in.is<Input::Enter>()) {
      first_.reset();
      const double v = offset_dist_var(s);
      // With no positive stored distance, Enter means Through.
      if (v > 0) {
        distance_ = v;
      } else {
        through_ = true;
      }
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> on_select(Session& s, geom::Vec2 p) {
    const auto hit = curves::pick_at(s, p.x, p.y);
    // A miss is echoed rather than returned as an error, and the machine goes on waiting for an
    // object.
    if (!hit) {
      s.echo("*Invalid selection*");
      return Step::Continue;
    }
    source_ = *hit;
    s.set_selection({*hit});
    return Step::Continue;
  }

  std::expected<Step, EngineError> on_side(Session& s, geom::Vec2 p) {
    const doc::Drawing* d = s.drawing();
    const doc::EntityRef e = d != nullptr ? d->entity(*source_) : doc::EntityRef{};
    if (!e) {
      if (!multiple_) source_.reset();
      follow_source(s);
      return Step::Continue;
    }
    // In Through mode each point sets its own distance, so that the copy passes through it;
    // otherwise the fixed distance applies and the point just gives the side.
    const double dist = through_ ? through_distance(*d, *e, p) : *distance_;
    auto kind = offset_kind(e->kind, dist, p);
    // Without Multiple the source is let go and another object is asked for; with Multiple it
    // stays, so another point can be tried.
    if (!kind) {
      s.echo("Cannot offset that object.");
      if (!multiple_) source_.reset();
      follow_source(s);
      return Step::Continue;
    }
    // This has to be taken before add_offset commits. It shares ownership of the present drawing,
    // which keeps the old state alive for undo_last.
    const SharedDrawing before = s.state()->drawing;
    const OffsetOptions o = offset_options(s);
    // The entity is copied because e refers into the session's drawing, which the commit replaces.
    const doc::Entity source = *e;
    auto made = add_offset(s, source, std::move(*kind), o.layer_current, o.erase);
    if (!made) return std::unexpected(made.error());
    // Recorded after success, so refused offsets leave nothing to undo, and before source_
    // changes, so that the entry holds the object this copy came from.
    undo_.emplace_back(before, source_);
    if (multiple_) {
      // In Multiple the new copy becomes the next source: with distance 2 and picks on the same
      // side of a line, the copies lie 2, 4 and 6 from the original.
      source_ = *made;
    } else {
      source_.reset();
    }
    follow_source(s);
    return Step::Continue;
  }

  // Makes the selection match source_, so the object shown as selected is the one the next side
  // point applies to.
  void follow_source(Session& s) {
    s.set_selection(source_ ? std::vector<doc::Handle>{*source_} : std::vector<doc::Handle>{});
  }

  // Steps back one copy made in this run by putting the remembered drawing in place, with the
  // present header carried over. The history belongs to the machine and starts empty with each
  // command.
  void undo_last(Session& s) {
    if (undo_.empty() || !s.has_document()) {
      s.echo("Nothing to undo.");
      return;
    }
    auto [snapshot, source] = std::move(undo_.back());
    undo_.pop_back();
    // Distances and options chosen since stay: only the objects go back.
    auto back = std::make_shared<doc::Drawing>(*snapshot);
    // The snapshot may still be shared, so the header is replaced in a fresh copy of it.
    back->header = s.drawing()->header;
    DocState& doc = s.documents[s.active];
    doc.drawing = std::move(back);
    ++doc.generation;
    // In Multiple the chain steps back too: after A gave B and B gave C, undoing C makes B the
    // source again. Otherwise the machine returns to asking for an object.
    source_ = multiple_ ? source : std::nullopt;
    if (!source_) multiple_ = false;
    follow_source(s);
  }

  std::optional<double> distance_;
  std::optional<geom::Vec2> first_;
  std::optional<doc::Handle> source_;
  // One entry for each copy made and not yet undone: the drawing before it and the source it was
  // made from, newest last.
  std::vector<std::pair<SharedDrawing, std::optional<doc::Handle>>> undo_;
  bool through_ = false;
  bool multiple_ = false;
  OffsetMode mode_ = OffsetMode::Normal;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_offset(const Session&) {
  return std::make_unique<OffsetM>();
}

}  // namespace kavrel::commands::modify
