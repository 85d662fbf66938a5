// MLEADER typed: the points of one multileader in the remembered order, its
// text, and the option stages whose answers the session keeps for the next
// run.
//
// Call flow of MLeaderM:
//   drawing ─► point* (angle steps on the 2nd and 3rd) ─► [text] ─► finish ─► Done
//      └► Options / Enter ─► option menu ─► leader type | landing | content type
//         (─► block name ─► block attachment) | max points | first/second angle
//         ─► option menu ─► eXit ─► drawing
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::annotate {

namespace {

// Bounds both the remembered setting, in the constructor, and the typed answer. The lower bound is
// 2 in both places: an arrowhead and a landing.
constexpr unsigned kMLeaderMaxPoints = 64;

// Drawing takes the points and the text; the other stages belong to the options. Menu is their
// hub: the questions lead back to it, BlockName by way of BlockAttach, and only Menu returns to
// Drawing.
enum class MLStage : std::uint8_t {
  Drawing,
  Menu,
  Type,
  Landing,
  Content,
  MaxPoints,
  FirstAngle,
  SecondAngle,
  BlockName,
  BlockAttach,
};

Accept ml_text_enter() {
  Accept a;
  a.text = true;
  a.enter = true;
  return a;
}

// "+12" or "12": the digits as a number; anything else, none.
std::optional<unsigned> ml_parse_count(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // At most nine digits, so the value stays at or below 999999999 and cannot overflow a 32-bit
  // unsigned. Leading zeros count towards the nine.
  if (t.empty() || t.size() > 9) return std::nullopt;
  unsigned v = 0;
  for (const char c : t) {
    // This also refuses a minus, a second sign and a decimal point, so "-5", "++5" and "3.5" all
    // give none.
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

// Input splits in two: drawing_input collects points and text, option_input edits opts_, a working
// copy of the session's options. The prompt, the preview and the input all ask text_wanted(), so
// they agree on whether the text question is open; a change to that rule belongs there and not in
// one of the callers.
class MLeaderM final : public Interactive {
 public:
  explicit MLeaderM(const Session& s) : opts_(s.mleader_options) {
    // Remembered options may not suit this drawing. The point limit is forced into 2 to 64, and
    // block content is switched off when its block is not defined here. Only the copy changes at
    // this point, not the session.
    opts_.max_points = std::clamp(opts_.max_points, 2u, kMLeaderMaxPoints);
    const doc::Drawing* d = s.drawing();
    if (opts_.block_content && (d == nullptr || !d->block(opts_.block))) opts_.block_content = false;
  }

  std::string name() const override { return "MLEADER"; }

  Prompt prompt(const Session&) const override {
    switch (stage_) {
      case MLStage::Drawing:
        return drawing_prompt();
      case MLStage::Menu:
        return Prompt::ask("Enter an option", ml_text_enter())
            .kw({"Leader type", "leader lAnding", "Content type", "Maxpoints", "First angle", "Second angle",
                 "eXit options"})
            .with_default("eXit options");
      case MLStage::Type:
        return Prompt::ask("Select a leader type", ml_text_enter())
            .kw({"Straight", "sPline", "None"})
            .with_default("Straight");
      case MLStage::Landing:
        return Prompt::ask("Use landing", ml_text_enter()).kw({"Yes", "No"}).with_default("Yes");
      case MLStage::Content:
        return Prompt::ask("Select a content type", ml_text_enter())
            .kw({"Block", "Mtext", "None"})
            .with_default("Mtext");
      case MLStage::MaxPoints:
        return Prompt::ask("Enter the maximum points for leader line", ml_text_enter());
      case MLStage::FirstAngle:
        return Prompt::ask("Enter first angle constraint", ml_text_enter());
      case MLStage::SecondAngle:
        return Prompt::ask("Enter second angle constraint", ml_text_enter());
      case MLStage::BlockName:
        return Prompt::ask("Enter block name", ml_text_enter());
      case MLStage::BlockAttach:
        return Prompt::ask("Specify block attachment", ml_text_enter())
            .kw({"Center extents", "Insertion point"})
            .with_default("Center extents");
    }
    std::unreachable();
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    if (stage_ == MLStage::Drawing) return drawing_input(s, in);
    auto step = option_input(s, in);
    // The whole copy is stored after each option input, so a setting survives even if the leader
    // is cancelled later. Cancel itself returns before this line.
    s.mleader_options = opts_;
    return step;
  }

  // Builds the leader as if the cursor were the next click, with the same angle step and the same
  // build() as the final entity. It is empty before the first point and while text is being asked
  // for, and a failed build shows nothing instead of an error.
  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    if (stage_ != MLStage::Drawing || done_ || text_wanted() || points_.empty()) return {};
    std::vector<Vec2> pts = points_;
    pts.push_back(angled(cursor));
    auto kind = build(s, std::move(pts));
    if (!kind) return {};
    return {std::move(*kind)};
  }

 private:
  bool text_wanted() const {
    // An answered text closes the question for good, even when the answer is empty, so it is asked
    // at most once. It comes up either right after the first point, in content-first order, or
    // when the last point is in (done_).
    if (text_ || !opts_.has_content || opts_.block_content) return false;
    return done_ || (opts_.order == LeaderOrder::ContentFirst && points_.size() == 1 &&
                     opts_.leader_type != LeaderType::None);
  }

  Prompt drawing_prompt() const {
    if (text_wanted()) return Prompt::ask("Enter leader text", ml_text_enter());
    Accept a = accept_point_enter();
    if (points_.empty()) {
      // Without a leader line a single point places the content, so the choices of drawing order
      // are left out.
      if (opts_.leader_type == LeaderType::None) {
        const char* t = opts_.block_content ? "Specify location of the block" : "Specify location of the text";
        return Prompt::ask(t, a).kw({"Options"}).with_default("Options");
      }
      switch (opts_.order) {
        case LeaderOrder::ArrowheadFirst:
          return Prompt::ask("Specify leader arrowhead location", a)
              .kw({"leader Landing first", "Content first", "Options"})
              .with_default("Options");
        case LeaderOrder::LandingFirst:
          return Prompt::ask("Specify leader landing location", a)
              .kw({"leader arrowHead first", "Content first", "Options"})
              .with_default("Options");
        case LeaderOrder::ContentFirst:
          return Prompt::ask("Specify location of the text", a)
              .kw({"leader arrowHead first", "leader Landing first", "Options"})
              .with_default("Options");
      }
      std::unreachable();
    }
    // The last point allowed gets its own wording. With a limit of 3 and one point placed, 2 < 3
    // asks for the next point; with two placed, 3 < 3 fails and the prompt names the end still
    // missing.
    const char* t = points_.size() + 1 < opts_.max_points   ? "Specify next point"
                    : opts_.order == LeaderOrder::ArrowheadFirst ? "Specify leader landing location"
                                                                 : "Specify leader arrowhead location";
    Prompt p = Prompt::ask(t, a);
    p.base = points_.back();
    return p;
  }

  // The cursor or a placed point with the angle step of its segment.
  Vec2 angled(Vec2 p) const {
    // The count is of points already placed, so 1 means that p ends the first segment and 2 the
    // second. Segments are counted in the order clicked: when the landing comes first, first_angle
    // governs the segment at the landing. Later segments are free.
    if (points_.size() == 1) return snap_leader_angle(points_.back(), p, opts_.first_angle);
    if (points_.size() == 2) return snap_leader_angle(points_.back(), p, opts_.second_angle);
    return p;
  }

  std::expected<doc::EntityKind, EngineError> build(const Session& s, std::vector<Vec2> pts) const {
    // mleader_kind wants the arrowhead first, while the other two orders start at the landing end.
    // Landing-first clicks (10, 5) and (0, 0) become (0, 0) and (10, 5). pts is a copy, so points_
    // keeps its click order.
    if (opts_.order != LeaderOrder::ArrowheadFirst) std::ranges::reverse(pts);
    // During a preview the text may not be answered yet; the empty string then gives a leader
    // without text.
    auto kind = mleader_kind(s, pts, text_.value_or(std::string()), opts_.landing);
    if (!kind) return std::unexpected(EngineError::message("bad leader"));
    MLeaderContent content;
    if (opts_.has_content && opts_.block_content) content.block = opts_.block;
    content.center = opts_.center_attach;
    content.leader_type = opts_.leader_type;
    return mleader_content::apply(s, std::move(*kind), content);
  }

  std::expected<Step, EngineError> finish(Session& s) {
    // No line and no content leave nothing to draw, so the command says so and ends as cancelled.
    if (opts_.leader_type == LeaderType::None && !opts_.has_content) {
      s.echo("A multileader needs a leader line or content; nothing was drawn.");
      return Step::Cancelled;
    }
    // Skipped for leader type none, where the one point would fail the test.
    if (opts_.leader_type != LeaderType::None && !has_two_distinct(points_)) {
      return std::unexpected(EngineError::message("need an arrowhead and a landing point"));
    }
    auto kind = build(s, points_);
    if (!kind) return std::unexpected(kind.error());
    auto h = s.add_entity(std::move(*kind));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  std::expected<Step, EngineError> after_text(Session& s) {
    // With done_ set the text was the last thing missing. Otherwise this is content-first order
    // and the remaining points follow.
    if (done_) return finish(s);
    return Step::Continue;
  }

  std::expected<Step, EngineError> drawing_input(Session& s, const Input& in) {
    // The open text question comes before all else here: input that is not text, such as Enter,
    // answers it with an empty string. Moving this below the Enter branch would let Enter at one
    // point cancel the command.
    if (text_wanted()) {
      const auto* t = in.as<Input::Text>();
      text_ = t != nullptr ? t->text : std::string();
      return after_text(s);
    }
    if (const auto* pt = in.as<Input::Point>()) {
      // The angle step goes on before the coincidence test, so the point compared and stored is
      // the one the preview showed.
      const Vec2 p = angled(pt->p);
      // A click on the point just placed adds no segment to the leader.
      if (!points_.empty() && coincide(points_.back(), p)) return Step::Continue;
      points_.push_back(p);
      // done_ has to be set before text_wanted() is asked, because that test reads it. In the
      // other order the leader would be finished without its text.
      if (points_.size() >= opts_.max_points || opts_.leader_type == LeaderType::None) done_ = true;
      if (done_ && !text_wanted()) return finish(s);
      return Step::Continue;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      // Keywords count only before the first point: a new order later on would change which end
      // the placed points stand for.
      if (!points_.empty()) return Step::Continue;
      if (k->word == "Options") {
        stage_ = MLStage::Menu;
      } else if (k->word == "leader arrowHead first") {
        set_order(s, LeaderOrder::ArrowheadFirst);
      } else if (k->word == "leader Landing first") {
        set_order(s, LeaderOrder::LandingFirst);
      } else if (k->word == "Content first") {
        set_order(s, LeaderOrder::ContentFirst);
      }
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      // Enter depends on the points so far: none opens the option menu, one cancels because there
      // is no segment yet, and two or more close the leader and ask for the text if it is still
      // due.
      if (points_.empty()) {
        stage_ = MLStage::Menu;
        return Step::Continue;
      }
      if (points_.size() == 1) return Step::Cancelled;
      done_ = true;
      if (text_wanted()) return Step::Continue;
      return finish(s);
    }
    return Step::Continue;
  }

  void set_order(Session& s, LeaderOrder order) {
    opts_.order = order;
    // Needed because drawing_input, unlike option_input, has no copy-back of opts_. Storing the
    // order alone keeps the constructor's adjustments out of the session.
    s.mleader_options.order = order;
  }

  std::expected<Step, EngineError> option_input(Session& s, const Input& in) {
    // Input is unpacked once for all stages. `word` is empty for anything but a keyword, so the
    // comparisons below need no null test. An invalid answer echoes a message and leaves stage_
    // alone, which makes the same prompt come up again.
    const auto* k = in.as<Input::Keyword>();
    const auto* t = in.as<Input::Text>();
    const bool enter = in.is<Input::Enter>();
    const std::string word = k != nullptr ? k->word : std::string();
    switch (stage_) {
      case MLStage::Drawing:
        return Step::Continue;
      case MLStage::Menu:
        if (enter || word == "eXit options") {
          stage_ = MLStage::Drawing;
        } else if (word == "Leader type") {
          stage_ = MLStage::Type;
        } else if (word == "leader lAnding") {
          stage_ = MLStage::Landing;
        } else if (word == "Content type") {
          stage_ = MLStage::Content;
        } else if (word == "Maxpoints") {
          stage_ = MLStage::MaxPoints;
        } else if (word == "First angle") {
          stage_ = MLStage::FirstAngle;
        } else if (word == "Second angle") {
          stage_ = MLStage::SecondAngle;
        } else if (t != nullptr) {
          s.echo("Invalid option keyword.");
        }
        return Step::Continue;
      case MLStage::Type:
      case MLStage::Landing:
      case MLStage::Content:
      case MLStage::BlockAttach:
        if (enter) {
          stage_ = MLStage::Menu;
        } else if (k != nullptr) {
          keyword_answer(word);
        } else if (t != nullptr) {
          s.echo("Invalid option keyword.");
        }
        return Step::Continue;
      case MLStage::MaxPoints:
        if (enter) {
          stage_ = MLStage::Menu;
        } else if (t != nullptr) {
          const auto n = ml_parse_count(t->text);
          // "+12" sets 12; "1", "65" and "abc" echo the range and stay at this question.
          if (n && *n >= 2 && *n <= kMLeaderMaxPoints) {
            opts_.max_points = *n;
            stage_ = MLStage::Menu;
          } else {
            s.echo("Requires an integer between 2 and " + std::to_string(kMLeaderMaxPoints) + ".");
          }
        }
        return Step::Continue;
      case MLStage::FirstAngle:
      case MLStage::SecondAngle:
        if (enter) {
          stage_ = MLStage::Menu;
        } else if (t != nullptr) {
          const doc::Drawing* d = s.drawing();
          // The typed angle is read in the drawing's own angle units and kept in radians, which
          // snap_leader_angle expects: 45 in decimal degrees is stored as about 0.785.
          const AngleSettings angles = d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};
          const units::ParsedAngle a = units::parse_units(trim_white_space(t->text), angles.aunits);
          // Zero is accepted and turns the constraint off, since snap_leader_angle ignores a step
          // that small. Negative angles are refused.
          if (a.kind == units::ParsedAngle::Kind::None || !std::isfinite(a.radians) || a.radians < 0) {
            s.echo("Requires a valid angle.");
          } else {
            (stage_ == MLStage::FirstAngle ? opts_.first_angle : opts_.second_angle) = a.radians;
            stage_ = MLStage::Menu;
          }
        }
        return Step::Continue;
      case MLStage::BlockName:
        if (enter) {
          // Enter takes the remembered block, provided the drawing defines it.
          if (mleader_content::block_name(s, opts_.block)) {
            opts_.block_content = true;
            stage_ = MLStage::BlockAttach;
          } else {
            s.echo("Requires the name of a block defined in the drawing.");
          }
        } else if (t != nullptr) {
          auto name = mleader_content::block_name(s, t->text);
          if (name) {
            // Stores the drawing's spelling as returned by block_name, not the typed text.
            opts_.block = std::move(*name);
            opts_.block_content = true;
            stage_ = MLStage::BlockAttach;
          } else {
            s.echo(name.error().display());
          }
        }
        return Step::Continue;
    }
    std::unreachable();
  }

  // Answers the four questions with fixed keywords. Each branch sets the next stage itself, so a
  // new question needs both its setting and its way back here.
  void keyword_answer(const std::string& word) {
    if (stage_ == MLStage::Type) {
      if (word == "Straight") opts_.leader_type = LeaderType::Straight;
      if (word == "sPline") opts_.leader_type = LeaderType::Spline;
      if (word == "None") opts_.leader_type = LeaderType::None;
      stage_ = MLStage::Menu;
    } else if (stage_ == MLStage::Landing) {
      opts_.landing = word == "Yes";
      stage_ = MLStage::Menu;
    } else if (stage_ == MLStage::Content) {
      if (word == "None") {
        opts_.has_content = false;
        opts_.block_content = false;
        stage_ = MLStage::Menu;
      } else if (word == "Mtext") {
        opts_.has_content = true;
        opts_.block_content = false;
        stage_ = MLStage::Menu;
      } else {
        opts_.has_content = true;
        // Block content stays off until the next stage has confirmed a name. A cancel in between
        // leaves text as the remembered content, not a block that was never chosen.
        opts_.block_content = false;
        stage_ = MLStage::BlockName;
      }
    } else if (stage_ == MLStage::BlockAttach) {
      opts_.center_attach = word == "Center extents";
      stage_ = MLStage::Menu;
    }
  }

  MLeaderOptions opts_;
  // In click order, with the angle steps already applied; build() turns them round where needed.
  std::vector<Vec2> points_;
  // No value means not answered yet; an empty string is an answer.
  std::optional<std::string> text_;
  // No more points are taken once this is set, though the text may still be due.
  bool done_ = false;
  MLStage stage_ = MLStage::Drawing;
};

}  // namespace

MachinePtr make_mleader(const Session& s) { return std::make_unique<MLeaderM>(s); }

}  // namespace kavrel::commands::annotate
