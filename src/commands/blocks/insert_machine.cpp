// The typed INSERT: block or file name, insertion point (with preset base
// point, scale and rotation), scale by factors or by a corner, rotation and
// one question per attribute, with the reference on the rubber band.
//
// Call flow of InsertM:
//   name ─► (file: confirm ─► choose_file) ─► choose ─► point
//   point ─► advance ─► X scale | uniform scale ─► (Y scale | corner) ─► advance
//         ─► rotation ─► advance ─► attributes* ─► insert_with ─► (explode) ─► Done
//   point ─► Basepoint | Scale | Rotate ─► their question ─► point
#include <cmath>
#include <map>
#include <numbers>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/blocks/blocks.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::blocks {

namespace {

// Collects the answers for one reference, a question at a time, and places it once nothing is left
// to ask. `state_` selects both the prompt shown and the handler that takes the next input.
// Handlers store what they learn in optional fields, and `advance` picks the next question by
// looking for the first one still empty, which is how a preset scale or rotation drops its later
// question. A block must be chosen before a point is taken. The drawing can change before the end:
// choosing a name records it in the header, and a file is defined as a block at that moment.
enum class State : std::uint8_t {
  Name,
  Confirm,
  Point,
  BasePoint,
  UniformScale,
  PresetRotation,
  XScale,
  Corner,
  YScale,
  Rotation,
  Attributes,
};

// Copied out of the block's attribute definitions, so the questions hold no pointer into the
// drawing between inputs.
struct AttDefInfo {
  std::string tag;
  std::string prompt;
  std::string value;
};

constexpr std::string_view kNonZero = "Requires a non-zero number.";
constexpr std::string_view kAngle = "Requires an angle.";

// `text` switches typed numbers and typed text together. Enter is accepted in either case, so a
// handler has to decide what an empty answer means.
Accept accepting(bool point, bool text) {
  Accept a;
  a.point = point;
  a.number = text;
  a.text = text;
  a.enter = true;
  return a;
}

// A typed scale factor: a distance other than 0.
std::optional<double> non_zero(std::string_view text) {
  // Negative factors pass and mirror the block; 0 is refused because it would flatten it.
  const auto v = units::parse_distance(trim_white_space(text));
  if (!v || *v == 0 || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// The angle of the vector in [0, 2π).
double picked_angle(geom::Vec2 from, geom::Vec2 to) {
  const double two_pi = 2 * std::numbers::pi;
  double a = std::atan2(to.y - from.y, to.x - from.x);
  if (!std::isfinite(a)) return 0;
  // `atan2` answers in [-π, π], so the lower half needs a full turn added: straight down is -π/2
  // and becomes 3π/2.
  a = std::fmod(a, two_pi);
  if (a < 0) a += two_pi;
  // A tiny negative angle plus 2π can round to exactly 2π, which would fall outside the half-open
  // range.
  if (a >= two_pi) a = 0;
  return a;
}

// The pointer reaches into `in` and is good only as long as that input lives; null means the
// answer was not typed text.
const std::string* typed(const Input& in) {
  if (const auto* t = in.as<Input::Text>()) return &t->text;
  return nullptr;
}

// An empty optional here means "not answered yet", so a handler must not fill one with a
// provisional value: `advance` would skip its question.
class InsertM final : public Interactive {
 public:
  InsertM() = default;
  // Placing a reference of a known block (an external reference): the
  // machine stands at the insertion point and asks no attribute questions.
  explicit InsertM(std::string block) : block_(std::move(block)), state_(State::Point) {}

  std::string name() const override { return "INSERT"; }

  Prompt prompt(const Session& s) const override {
    switch (state_) {
      case State::Name: {
        Prompt p = Prompt::ask("Enter block name", accepting(false, true)).kw({"?"});
        if (const doc::Drawing* d = s.drawing()) {
          // The same header variable that `choose` writes and that `name_answer` reads on Enter;
          // the three must agree for the default shown to be the one used.
          const std::string last = d->header->str("INSNAME", "");
          if (!last.empty()) p = std::move(p).with_default(last);
        }
        return p;
      }
      case State::Confirm: {
        Accept a;
        a.text = true;
        a.enter = true;
        const std::string name = pending_ ? pending_->name : std::string();
        return Prompt::ask("Block \"" + name + "\" already exists. Redefine it?", a)
            .kw({"Yes", "No"})
            .with_default("N");
      }
      case State::Point:
        return Prompt::ask("Specify insertion point", accepting(true, false)).kw({"Basepoint", "Scale", "Rotate"});
      case State::BasePoint:
        return Prompt::ask("Specify base point", accepting(true, false));
      case State::UniformScale:
        return Prompt::ask("Specify scale factor for XYZ axes", accepting(false, true)).with_default("1");
      case State::PresetRotation:
        return Prompt::ask("Specify rotation angle", accepting(false, true)).with_default("0");
      case State::XScale: {
        Prompt p = Prompt::ask("Enter X scale factor, specify opposite corner", accepting(true, true))
                       .kw({"Corner"})
                       .with_default("1");
        // Corner offsets are measured from the insertion point, so the rubber band starts there.
        p.base = insertion_;
        return p;
      }
      case State::Corner: {
        Prompt p = Prompt::ask("Specify opposite corner", accepting(true, false));
        p.base = insertion_;
        return p;
      }
      case State::YScale:
        // The default is a phrase, not a number: `y_scale` handles Enter itself by copying the X
        // factor.
        return Prompt::ask("Enter Y scale factor", accepting(false, true)).with_default("use X scale factor");
      case State::Rotation: {
        Prompt p = Prompt::ask("Specify rotation angle", accepting(true, true)).with_default("0");
        p.base = insertion_;
        return p;
      }
      case State::Attributes: {
        const AttDefInfo& def = defs_[std::min(position_, defs_.size() - 1)];
        Accept a;
        a.text = true;
        a.enter = true;
        return Prompt::ask(def.prompt.empty() ? "Enter attribute value" : def.prompt, a).with_default(def.value);
      }
    }
    // Reaching this is undefined behaviour, so a new state needs a case here and in `input`.
    std::unreachable();
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    switch (state_) {
      case State::Name:
        return name_answer(s, in);
      case State::Confirm:
        return confirm(s, in);
      case State::Point:
        return point_answer(s, in);
      case State::BasePoint:
        if (const auto* p = in.as<Input::Point>()) {
          // Kept in the block's own coordinates, which the preview for this state makes the same
          // as the drawing's.
          override_ = p->p;
          state_ = State::Point;
        }
        return Step::Continue;
      case State::UniformScale:
        return uniform_scale(s, in);
      case State::PresetRotation:
        return preset_rotation(s, in);
      case State::XScale:
        return x_scale(s, in);
      case State::Corner:
        if (const auto* p = in.as<Input::Point>()) return corner_answer(s, p->p);
        return Step::Continue;
      case State::YScale:
        return y_scale(s, in);
      case State::Rotation:
        return rotation_answer(s, in);
      case State::Attributes:
        return attribute_answer(s, in);
    }
    std::unreachable();
  }

  std::vector<doc::EntityKind> preview(const Session& s, geom::Vec2 c) const override {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr || !block_) return {};
    const Cow<doc::Block>& b = d->block(*block_);
    if (!b) return {};
    if (state_ == State::BasePoint) {
      // Placed on its own base at scale 1 without rotation, the block appears at its own
      // coordinates, so the picked point can serve as a block point unconverted.
      return {doc::EntityKind(insert_entity(*b, std::nullopt, b->base.x, b->base.y, 1, 1, 0))};
    }
    // Until a point is given the block hangs on the cursor; afterwards it stays put and the cursor
    // drives scale or rotation.
    const geom::Vec2 at = insertion_.value_or(c);
    geom::Vec2 sc{1, 1};
    if (scale_) {
      sc = *scale_;
    } else if (state_ == State::XScale || state_ == State::Corner) {
      const double dx = c.x - at.x;
      const double dy = c.y - at.y;
      // A cursor level with the insertion point would give a zero factor, so the block is shown at
      // 1:1 there. `corner_answer` uses the same limit to refuse such a pick.
      if (std::fabs(dx) >= 1e-12 && std::fabs(dy) >= 1e-12) sc = {dx, dy};
    } else {
      // While Y is being asked, X is shown on both axes, which is what Enter would give.
      const double x = x_scale_.value_or(1);
      sc = {x, x};
    }
    double rot = 0;
    // A settled rotation wins over the cursor, so a preset one already shows while the point is
    // being chosen.
    if (rotation_) rot = *rotation_;
    else if (state_ == State::Rotation) rot = picked_angle(at, c);
    return {doc::EntityKind(insert_entity(*b, override_, at.x, at.y, sc.x, sc.y, rot))};
  }

 private:
  // [SECTION] Name and file

  std::expected<Step, EngineError> name_answer(Session& s, const Input& in) {
    std::string answer;
    if (const auto* k = in.as<Input::Keyword>()) answer = k->word;
    else if (const std::string* t = typed(in)) answer = std::string(trim_white_space(*t));
    else if (in.is<Input::Enter>()) answer = s.drawing() ? s.drawing()->header->str("INSNAME", "") : "";
    else return Step::Continue;
    // Listing the blocks leaves the state alone, so the name is asked again.
    if (answer == "?") {
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      std::string list;
      for (const std::string& n : named_blocks(*d)) list += (list.empty() ? "" : ", ") + n;
      s.echo("Defined blocks: " + list);
      return Step::Continue;
    }
    std::string_view name = answer;
    // Set afresh by each name, so a `*` from a name that was not found does not linger. "*Door"
    // gives true and the name "Door"; `name` only views `answer`, which must outlive it.
    explode_ = name.starts_with('*');
    if (explode_) name = trim_white_space(name.substr(1));
    // The file test precedes the block lookup, but `file_ref` itself yields to an existing block,
    // so a block named "a.dwg" is inserted without reading a file.
    if (auto ref = insert_file::file_ref(s, name)) {
      if (ref->ask_redefine(s)) {
        pending_ = std::move(*ref);
        state_ = State::Confirm;
        return Step::Continue;
      }
      return choose_file(s, *ref);
    }
    return choose(s, std::string(name));
  }

  // Only an answer starting with "y" redefines. Enter leaves `answer` empty and so counts as No,
  // which inserts the existing block of that name.
  std::expected<Step, EngineError> confirm(Session& s, const Input& in) {
    std::string answer;
    if (const auto* k = in.as<Input::Keyword>()) answer = k->word;
    else if (const std::string* t = typed(in)) answer = *t;
    insert_file::FileRef ref = pending_.value_or(insert_file::FileRef{});
    pending_.reset();
    if (ascii_lowercase(trim_white_space(answer)).starts_with('y')) return choose_file(s, ref);
    return choose(s, ref.name);
  }

  // Plain names and freshly defined files both pass through here to reach the point question. An
  // unknown name is echoed and asked again instead of ending the command.
  std::expected<Step, EngineError> choose(Session& s, const std::string& name) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const Cow<doc::Block>& b = d->block(name);
    if (!b) {
      s.echo("Block \"" + name + "\" not found.");
      state_ = State::Name;
      return Step::Continue;
    }
    defs_.clear();
    // With no definitions collected, an exploded insert asks no attribute questions.
    if (!explode_) {
      for (const auto& e : b->entities.iter()) {
        const auto* def = e->kind.get_if<doc::Attrib>();
        // `insert_with` skips constant definitions too, so a question is asked only for an
        // attribute that will be placed.
        if (def == nullptr || def->constant) continue;
        defs_.push_back({def->tag, def->prompt, def->text.value});
      }
    }
    // The stored spelling is what gets remembered: typing "door" for a block kept as "Door"
    // records "Door" as the next default.
    const std::string key = stored_key(*d, name).value_or(name);
    auto w = s.doc_mut();
    if (!w) return std::unexpected(w.error());
    (*w)->header.mut().set("INSNAME", doc::HVal::from_str(key));
    block_ = key;
    state_ = State::Point;
    return Step::Continue;
  }

  // A file that cannot be read or defined is reported and the name asked again. On success
  // `define` returns the stored key, so `choose` looks up the block just made.
  std::expected<Step, EngineError> choose_file(Session& s, const insert_file::FileRef& ref) {
    auto defined = ref.define(s);
    if (!defined) {
      s.echo(defined.error().display());
      state_ = State::Name;
      return Step::Continue;
    }
    return choose(s, *defined);
  }

  // [SECTION] Point, presets, scale, rotation

  std::expected<Step, EngineError> point_answer(Session& s, const Input& in) {
    if (const auto* p = in.as<Input::Point>()) {
      insertion_ = p->p;
      return advance(s);
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      // These detours leave `insertion_` empty; their answers return to the point question.
      if (k->word == "Basepoint") state_ = State::BasePoint;
      else if (k->word == "Scale") state_ = State::UniformScale;
      else if (k->word == "Rotate") state_ = State::PresetRotation;
    }
    return Step::Continue;
  }

  // Serves two questions: the preset before the point and the single factor asked after it when
  // exploding. Whether `insertion_` is filled tells them apart.
  std::expected<Step, EngineError> uniform_scale(Session& s, const Input& in) {
    double v = 1;
    if (const std::string* t = typed(in)) {
      const auto n = non_zero(*t);
      if (!n) return std::unexpected(EngineError::message(std::string(kNonZero)));
      v = *n;
    } else if (!in.is<Input::Enter>()) {
      return Step::Continue;
    }
    scale_ = geom::Vec2{v, v};
    if (insertion_) return advance(s);
    state_ = State::Point;
    return Step::Continue;
  }

  // Reached only from the point question, so it can go back there without looking at `insertion_`.
  std::expected<Step, EngineError> preset_rotation(Session& s, const Input& in) {
    if (const std::string* t = typed(in)) {
      const auto a = s.angle_settings().direction(trim_white_space(*t));
      if (!a) return std::unexpected(EngineError::message(std::string(kAngle)));
      rotation_ = *a;
    } else if (in.is<Input::Enter>()) {
      rotation_ = 0.0;
    } else {
      return Step::Continue;
    }
    state_ = State::Point;
    return Step::Continue;
  }

  // The offsets themselves become the factors: from (10, 10) a corner at (13, 8) gives (3, -2),
  // mirrored in Y. An offset near 0 on either axis is refused, as it would make a factor vanish.
  std::expected<Step, EngineError> corner_answer(Session& s, geom::Vec2 p) {
    const geom::Vec2 at = insertion_.value_or(geom::Vec2{0, 0});
    if (std::fabs(p.x - at.x) < 1e-12 || std::fabs(p.y - at.y) < 1e-12) {
      return std::unexpected(EngineError::message("The corner must not be level with the insertion point."));
    }
    scale_ = geom::Vec2{p.x - at.x, p.y - at.y};
    return advance(s);
  }

  std::expected<Step, EngineError> x_scale(Session& s, const Input& in) {
    if (const auto* p = in.as<Input::Point>()) return corner_answer(s, p->p);
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Corner") state_ = State::Corner;
      return Step::Continue;
    }
    if (const std::string* t = typed(in)) {
      const auto n = non_zero(*t);
      if (!n) return std::unexpected(EngineError::message(std::string(kNonZero)));
      // Held apart from `scale_`, because a filled `scale_` tells `advance` that both factors are
      // known.
      x_scale_ = *n;
      state_ = State::YScale;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      x_scale_ = 1.0;
      state_ = State::YScale;
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> y_scale(Session& s, const Input& in) {
    const double x = x_scale_.value_or(1);
    if (const std::string* t = typed(in)) {
      const auto n = non_zero(*t);
      if (!n) return std::unexpected(EngineError::message(std::string(kNonZero)));
      scale_ = geom::Vec2{x, *n};
      return advance(s);
    }
    if (!in.is<Input::Enter>()) return Step::Continue;
    // X typed as 3 and then Enter gives (3, 3); 3 and then 2 gives (3, 2).
    scale_ = geom::Vec2{x, x};
    return advance(s);
  }

  std::expected<Step, EngineError> rotation_answer(Session& s, const Input& in) {
    if (const auto* p = in.as<Input::Point>()) {
      rotation_ = picked_angle(insertion_.value_or(geom::Vec2{0, 0}), p->p);
    } else if (const std::string* t = typed(in)) {
      const auto a = s.angle_settings().direction(trim_white_space(*t));
      if (!a) return std::unexpected(EngineError::message(std::string(kAngle)));
      rotation_ = *a;
    } else {
      // Enter, like any input that is neither a point nor text, means 0.
      rotation_ = 0.0;
    }
    return advance(s);
  }

  // [SECTION] Attributes and placing

  std::expected<Step, EngineError> attribute_answer(Session& s, const Input& in) {
    if (position_ < defs_.size()) {
      const AttDefInfo& def = defs_[position_];
      const std::string* t = typed(in);
      // Typed text replaces the default even when it is empty; any other input keeps the
      // definition's value.
      values_[def.tag] = t != nullptr ? *t : def.value;
      ++position_;
    }
    return advance(s);
  }

  // Called after each answer that may complete the reference. The order of the tests is the order
  // of the questions: scale, rotation, attributes, then placing.
  std::expected<Step, EngineError> advance(Session& s) {
    if (!scale_) {
      // An insert that will be exploded is asked for one factor on all axes instead of X and Y.
      state_ = explode_ ? State::UniformScale : State::XScale;
      return Step::Continue;
    }
    if (!rotation_) {
      state_ = State::Rotation;
      return Step::Continue;
    }
    state_ = State::Attributes;
    // With no definitions left, including a block that has none, control goes straight on to
    // placing within the same input.
    if (position_ < defs_.size()) return Step::Continue;
    if (!block_ || !insertion_) return Step::Continue;
    JsonObject map;
    for (const auto& [tag, value] : values_) map.set(tag, JsonValue(value));
    auto h = insert_with(s, *block_, override_, JsonValue(std::move(map)), insertion_->x, insertion_->y, scale_->x,
                         scale_->y, *rotation_);
    if (!h) return std::unexpected(h.error());
    // Exploding needs the handle of a stored reference, so it can only follow placing.
    if (explode_) {
      auto pieces = insert_file::explode_insert(s, *h);
      if (!pieces) return std::unexpected(pieces.error());
    }
    return Step::Done;
  }

  std::optional<geom::Vec2> insertion_;
  std::optional<geom::Vec2> override_;
  // Used between the X and Y questions; the finished pair goes to `scale_`.
  std::optional<double> x_scale_;
  std::optional<geom::Vec2> scale_;
  std::optional<double> rotation_;
  std::vector<AttDefInfo> defs_;
  std::optional<std::string> block_;
  // Filled only while the redefine question is open.
  std::optional<insert_file::FileRef> pending_;
  std::map<std::string, std::string> values_;
  // Index into `defs_` of the next question; equal to its size once all are answered.
  std::size_t position_ = 0;
  bool explode_ = false;
  State state_ = State::Name;
};

}  // namespace

MachinePtr make_insert_machine(const Session& /*s*/) { return std::make_unique<InsertM>(); }

// Starting past the name question leaves the remembered block name untouched and `defs_` empty, so
// attributes are placed with their default values.
std::unique_ptr<Interactive> make_reference_insert_machine(std::string block) {
  return std::make_unique<InsertM>(std::move(block));
}

}  // namespace kavrel::commands::blocks
