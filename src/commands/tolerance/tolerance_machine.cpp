// TOLERANCE typed: one row of a feature control frame (characteristic, two
// tolerance values, up to three datums), then its location; and the row the
// registry lists for the command.
//
// Call flow of ToleranceM:
//   characteristic ─► tolerance 1 ─► tolerance 2 ─► datum 1..3 ─► at_location
//   ─► (empty frame: Cancelled) ─► location ─► Done
#include <memory>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "commands/tolerance/tolerance.hpp"
#include "doc/tolerance.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::tolerance {

namespace {

// The order matters: prompt works out the datum number from the distance to Datum1, so the three
// datum stages must stay next to each other.
enum class TolStage : std::uint8_t { Characteristic, Tol1, Tol2, Datum1, Datum2, Datum3, Location };

// Empty text counts as none, which is how a plain Enter skips a tolerance value or ends the
// datums.
bool is_none_word(std::string_view t) { return t.empty() || ascii_iequals(t, "none"); }

class ToleranceM final : public Interactive {
 public:
  // The dimension style is read once, when the command starts, and used for both preview and
  // result. Position is set in advance so that Enter at the first prompt accepts the default shown
  // there.
  explicit ToleranceM(const Session& s) : style_(current_dimstyle(s)) { line_.symbol = doc::GdtSymbol::Position; }

  std::string name() const override { return "TOLERANCE"; }

  Prompt prompt(const Session&) const override {
    Accept te;
    te.text = true;
    te.enter = true;
    switch (stage_) {
      case TolStage::Characteristic:
        return Prompt::ask("Enter geometric characteristic", te)
            .kw({"POsition", "COncentricity", "SYmmetry", "PArallelism", "PErpendicularity", "ANgularity",
                 "CYlindricity", "Flatness", "CIrcularity", "STraightness", "SUrface", "LIne", "Runout", "TOtal",
                 "None"})
            .with_default("Position");
      case TolStage::Tol1:
        return Prompt::ask("Enter first tolerance value", te).with_default("none");
      case TolStage::Tol2:
        return Prompt::ask("Enter second tolerance value", te).with_default("none");
      case TolStage::Datum1:
      case TolStage::Datum2:
      case TolStage::Datum3: {
        // Datum2, for example, is one step after Datum1 and so asks for datum reference 2.
        const int n = static_cast<int>(stage_) - static_cast<int>(TolStage::Datum1) + 1;
        return Prompt::ask("Enter datum reference " + std::to_string(n), te).with_default("none");
      }
      case TolStage::Location: {
        Accept pe;
        pe.point = true;
        pe.enter = true;
        return Prompt::ask("Enter tolerance location", pe);
      }
    }
    std::unreachable();
  }

  // Takes one answer and moves the stage on. Continue without a stage change puts the same
  // question again, which is how unsuitable input is handled.
  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    // The location is handled first because it takes a point, while the other stages take text.
    // Enter here cancels, as the frame has no default place.
    if (stage_ == TolStage::Location) {
      if (in.is<Input::Enter>()) return Step::Cancelled;
      const auto* p = in.as<Input::Point>();
      if (p == nullptr) return Step::Continue;
      auto h = s.add_entity(entity_at(p->p));
      if (!h) return std::unexpected(h.error());
      return Step::Done;
    }
    std::optional<std::string> typed;
    // A keyword and free text are treated alike from here on, so a characteristic may arrive in
    // either form.
    if (const auto* k = in.as<Input::Keyword>()) typed = std::string(trim_white_space(k->word));
    if (const auto* t = in.as<Input::Text>()) typed = std::string(trim_white_space(t->text));
    const bool enter = in.is<Input::Enter>();
    if (!typed && !enter) return Step::Continue;
    // Enter leaves this empty. The characteristic stage therefore tests `enter` itself, while the
    // later stages let is_none_word see the empty text.
    const std::string text = typed.value_or(std::string());
    switch (stage_) {
      case TolStage::Characteristic:
        if (enter) {
          stage_ = TolStage::Tol1;
        } else if (ascii_iequals(text, "none")) {
          line_.symbol.reset();
          stage_ = TolStage::Tol1;
        } else if (const auto sym = doc::gdt::parse_symbol(text);
                   sym && static_cast<int>(*sym) < static_cast<int>(doc::GdtSymbol::Diameter)) {
          line_.symbol = *sym;
          stage_ = TolStage::Tol1;
        } else {
          s.echo("Requires a geometric characteristic or None.");
        }
        return Step::Continue;
      case TolStage::Tol1:
      case TolStage::Tol2: {
        // The slot is chosen before the stage changes, so both tolerance stages can share this
        // code. None clears it, and anything else is read by parse_tol, with its diameter prefix
        // and material ending.
        auto& slot = stage_ == TolStage::Tol1 ? line_.tol1 : line_.tol2;
        if (is_none_word(text)) {
          slot.reset();
        } else {
          slot = parse_tol(text);
        }
        stage_ = stage_ == TolStage::Tol1 ? TolStage::Tol2 : TolStage::Datum1;
        return Step::Continue;
      }
      case TolStage::Datum1:
      case TolStage::Datum2:
      case TolStage::Datum3:
        // The first empty datum ends the list and goes straight to the location, so datums cannot
        // have gaps: answering "A" and then Enter gives one datum and skips the third question.
        if (is_none_word(text)) return at_location(s);
        line_.datums.push_back(parse_datum(text));
        if (stage_ == TolStage::Datum3) return at_location(s);
        stage_ = stage_ == TolStage::Datum1 ? TolStage::Datum2 : TolStage::Datum3;
        return Step::Continue;
      case TolStage::Location:
        return Step::Continue;
    }
    std::unreachable();
  }

  // Draws the entity that a click would store, because input builds it with the same entity_at.
  // Before the location stage there is nothing to show.
  std::vector<doc::EntityKind> preview(const Session&, geom::Vec2 cursor) const override {
    if (stage_ != TolStage::Location) return {};
    return {entity_at(cursor)};
  }

 private:
  // Composed anew from line_ on each call, so the emptiness test, the preview and the stored
  // entity share one source.
  std::string text() const {
    doc::GdtFrame frame;
    frame.lines.push_back(line_);
    return doc::gdt::compose_frame(frame);
  }

  // Checks for content before asking for a place. With None as characteristic and no values or
  // datums, the command ends here with a message and adds nothing.
  std::expected<Step, EngineError> at_location(Session& s) {
    stage_ = TolStage::Location;
    if (frame_has_content(text())) return Step::Continue;
    s.echo("The feature control frame is empty.");
    return Step::Cancelled;
  }

  doc::EntityKind entity_at(geom::Vec2 p) const {
    doc::Tolerance t;
    t.insert = {p.x, p.y, 0};
    // The typed form has no rotation question, so the frame lies along the x axis.
    t.dir = {1, 0, 0};
    t.style = style_;
    t.text = text();
    return t;
  }

  // Filled in stage by stage by input; a tolerance or datum that was not given stays unset.
  doc::GdtLine line_;
  std::string style_;
  TolStage stage_ = TolStage::Characteristic;
};

std::vector<CommandSpec> tolerance_rows() {
  CommandSpec r;
  r.id = "tolerance";
  r.label = "Tolerance...";
  r.menu = {"Dimension", "Tolerance..."};
  r.aliases = {"tol"};
  // Describes the keys that run_tolerance and its readers take, so a change to either belongs in
  // both.
  r.params =
      "{at: [x,y], symbol?: "
      "position|concentricity|symmetry|parallelism|perpendicularity|angularity|cylindricity|flatness|circularity|"
      "straightness|surfaceprofile|lineprofile|circularrunout|totalrunout, tol1?: \"%%c0.1(M)\" | {value, "
      "diameter?, material?: M|L|S}, tol2?, datums?: [\"A(M)\", \"B\", {letter, material?}] (up to 3), line2?: "
      "{symbol?, tol1?, tol2?, datums?}, height? (projected zone), projected?, datumId?, rotation? (degrees), "
      "style? (dimension style; default DIMSTYLE), text? (the frame string as in DXF, instead of the fields)}";
  r.factory = make_tolerance;
  r.available = has_doc;
  r.run = run_tolerance;
  r.modifies = true;
  r.transparent = false;
  return {r};
}

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_tolerance(const Session& s) {
  return std::make_unique<ToleranceM>(s);
}

std::span<const CommandSpec> specs() {
  // Built on the first call and kept until the program ends, so the returned span stays valid for
  // callers that hold on to it.
  static const std::vector<CommandSpec> rows = tolerance_rows();
  return rows;
}

}  // namespace kavrel::commands::tolerance
