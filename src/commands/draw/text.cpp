// TEXT: single-line text entities. The machine asks for a start point,
// height and rotation once, then adds one entity per typed line, each one
// line spacing below the last; the JSON form adds one entity.
//
// Call flow: begin (echo) ─► start point (or Justify ─► word ─► back)
//            ─► height ─► rotation ─► { text line ─► add }* ─► Enter
#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::draw {

using geom::Vec2;

// Maps a justification word to its pair of horizontal and vertical codes, ignoring ASCII case.
// Horizontal codes run from 0 to 5 and vertical from 0 to 3, the ranges make_text accepts.
// "middle" gives (4, 0) and "mr" gives (2, 2). The two-letter words have no long form, so their
// second name is empty and is skipped. An empty or unknown word gives nullopt, and the caller
// decides what that means.
std::optional<std::pair<std::uint8_t, std::uint8_t>> justify(std::string_view word) {
  struct Row {
    std::string_view a;
    std::string_view b;
    std::uint8_t h;
    std::uint8_t v;
  };
  static constexpr Row rows[] = {
      {"L", "LEFT", 0, 0},  {"C", "CENTER", 1, 0}, {"R", "RIGHT", 2, 0}, {"A", "ALIGN", 3, 0},
      {"M", "MIDDLE", 4, 0}, {"F", "FIT", 5, 0},    {"TL", "", 0, 3},    {"TC", "", 1, 3},
      {"TR", "", 2, 3},     {"ML", "", 0, 2},      {"MC", "", 1, 2},    {"MR", "", 2, 2},
      {"BL", "", 0, 1},     {"BC", "", 1, 1},      {"BR", "", 2, 1},
  };
  if (word.empty()) return std::nullopt;
  for (const Row& r : rows) {
    if (ascii_iequals(word, r.a) || (!r.b.empty() && ascii_iequals(word, r.b))) return std::pair{r.h, r.v};
  }
  return std::nullopt;
}

// Falls back to "Standard" when there is no drawing, no TEXTSTYLE entry, or an entry that is not a
// string, so callers get a name in each of these cases.
std::string text_style_name(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return "Standard";
  const doc::HVal* v = d->header->get("TEXTSTYLE");
  if (v != nullptr && v->if_str() != nullptr) return *v->if_str();
  return "Standard";
}

// Reads TEXTSIZE and falls back to 0.2 when it is missing, not numeric or not finite. Zero and
// negative values pass through unchanged, so code that creates text from this value must test it
// for being positive, as input_height and run_text do.
double default_text_height(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return 0.2;
  const doc::HVal* v = d->header->get("TEXTSIZE");
  if (v == nullptr) return 0.2;
  const auto x = v->as_f64();
  return x && std::isfinite(*x) ? *x : 0.2;
}

// A style name that the drawing does not know counts as not annotative.
bool style_annotative(const Session& s, std::string_view style) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return false;
  const doc::TextStyle* ts = d->text_style(style);
  return ts != nullptr && ts->annotative;
}

doc::Text make_text(const Session& s, std::string text, std::uint8_t h, std::uint8_t v, double x, double y,
                    double height, double rotation) {
  doc::Text t;
  t.insert = {x, y, 0};
  // Plain left text (0, 0) is placed by its insertion point alone. Any other justification also
  // gets the alignment point, set to the same position; "TC", for example, has codes (1, 3) and so
  // carries both.
  if (h != 0 || v != 0) t.align_pt = geom::Vec3{x, y, 0};
  t.height = height;
  t.value = std::move(text);
  t.rotation = rotation;
  t.width_factor = 1.0;
  t.oblique = 0;
  t.style = text_style_name(s);
  // Codes above the last enumerator used by justify are turned into 0 before the cast, so an
  // out-of-range byte does not reach the entity.
  t.halign = static_cast<doc::HAlign>(h > 5 ? 0 : h);
  t.valign = static_cast<doc::VAlign>(v > 3 ? 0 : v);
  return t;
}

namespace {

// Works through its questions by which optional is still unset: start_, then height_, then
// rotation_, then text lines. prompt and input must test them in the same order, or an answer
// would be read as the reply to another question. pending_ comes before them all because the
// Justify question interrupts the start point.
class TextM final : public Interactive {
 public:
  std::string name() const override { return "TEXT"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
    const std::string style = text_style_name(s);
    s.echo("Current text style:  \"" + style + "\"  Text height:  " + fmt_fixed(default_text_height(s), 4) +
           "  Annotative:  " + (style_annotative(s, style) ? "Yes" : "No") + "  Justify:  Left");
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    if (pending_) {
      Accept a;
      a.text = true;
      a.enter = true;
      return Prompt::ask("Enter an option", a)
          .kw({"Left", "Center", "Right", "Align", "Middle", "Fit", "TL", "TC", "TR", "ML", "MC", "MR", "BL", "BC",
               "BR"});
    }
    if (!start_) return Prompt::ask("Specify start point of text", accept_point_enter()).kw({"Justify", "Style"});
    if (!height_) {
      Prompt p = Prompt::ask("Specify height", accept_point_number_enter())
                     .with_default(fmt_fixed(default_text_height(s), 4));
      // The start point is the base of this prompt, matching input_height, which measures a picked
      // point from it.
      p.base = start_;
      return p;
    }
    if (!rotation_) {
      Prompt p = Prompt::ask("Specify rotation angle of text", accept_point_number_enter()).with_default("0");
      p.base = start_;
      return p;
    }
    Accept a;
    a.text = true;
    a.enter = true;
    return Prompt::ask("Enter text", a);
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (pending_) {
      std::optional<std::string_view> word;
      if (const auto* k = in.as<Input::Keyword>()) word = k->word;
      if (const auto* t = in.as<Input::Text>()) word = t->text;
      if (!word) return Step::Continue;
      // A known word replaces both codes together. An unknown one leaves them as they were, and
      // either way the machine goes back to the start point question.
      if (const auto codes = justify(*word)) std::tie(h_, v_) = *codes;
      pending_ = false;
      return Step::Continue;
    }
    if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
    if (!start_) {
      if (const auto* p = in.as<Input::Point>()) start_ = p->p;
      if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "Justify") pending_ = true;
      return Step::Continue;
    }
    if (!height_) return input_height(s, in);
    if (!rotation_) return input_rotation(s, in);
    // Enter ends the command here, also when no line was typed; lines entered earlier are already
    // in the drawing.
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) return Step::Continue;
    const double n = static_cast<double>(lines_);
    const double r = *rotation_;
    // Lines are 5/3 of the text height apart, counted from the start point and not from the
    // previous line. With height 3, the second line (n = 1) is offset by 5 and the third by 10.
    const double step = n * (5.0 / 3.0) * *height_;
    // The offset points a quarter turn clockwise from the text direction. At rotation 0 a step of
    // 5 moves the line to y - 5; at rotation pi/2 it moves it to x + 5, so lines stack correctly
    // for rotated text too.
    const Vec2 at{start_->x + step * std::cos(r - std::numbers::pi / 2), start_->y + step * std::sin(r - std::numbers::pi / 2)};
    auto h = add(s, make_text(s, t->text, h_, v_, at.x, at.y, *height_, r));
    if (!h) return std::unexpected(h.error());
    // Counted after a successful add, so a line that fails leaves no gap: the next one takes the
    // same position.
    ++lines_;
    return Step::Continue;
  }

 private:
  [[nodiscard]] std::expected<Step, EngineError> input_height(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) {
      // A default that is not positive would make invisible, unplaceable
      // text: it is refused like a typed one.
      const double def = default_text_height(s);
      if (!(def > 0)) return std::unexpected(EngineError::message("Requires a positive height."));
      height_ = def;
      return Step::Continue;
    }
    if (const auto* p = in.as<Input::Point>()) {
      const double d = (p->p - *start_).length();
      // Picking the start point itself gives distance 0, which is raised to 1e-9 so that the
      // height stays positive. A picked height is not stored in TEXTSIZE.
      height_ = std::isfinite(d) ? std::max(d, 1e-9) : 1e-9;
      return Step::Continue;
    }
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) return Step::Continue;
    const auto v = units::parse_distance(t->text);
    if (!v || !std::isfinite(*v) || !(*v > 0)) return std::unexpected(EngineError::message("Requires a positive height."));
    // The typed height becomes the drawing's new default. The drawing is taken for writing before
    // height_ is set, so if that fails the height question stays open.
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    (*d)->header.mut().set("TEXTSIZE", doc::HVal::from_real(*v));
    height_ = *v;
    return Step::Continue;
  }

  [[nodiscard]] std::expected<Step, EngineError> input_rotation(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) {
      rotation_ = 0.0;
      return Step::Continue;
    }
    if (const auto* p = in.as<Input::Point>()) {
      const Vec2 d = p->p - *start_;
      // The angle from the start point to the pick, in radians. Picking the start point itself is
      // accepted, since atan2 yields 0 for a zero vector.
      rotation_ = curves::reduce(std::atan2(d.y, d.x));
      return Step::Continue;
    }
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) return Step::Continue;
    const auto a = s.angle_settings().direction(t->text);
    if (!a || !std::isfinite(*a)) return std::unexpected(EngineError::message("Requires an angle."));
    // Stored as it comes: rotation_ is in radians, because input passes it straight to cos and
    // sin.
    rotation_ = *a;
    return Step::Continue;
  }

  std::optional<Vec2> start_;
  std::optional<double> height_;
  std::optional<double> rotation_;
  // Number of lines added so far, which is also the spacing multiplier for the next one.
  std::size_t lines_ = 0;
  std::uint8_t h_ = 0;
  std::uint8_t v_ = 0;
  bool pending_ = false;
};

}  // namespace

MachinePtr make_text(const Session&) { return std::make_unique<TextM>(); }

// The JSON form checks its input before it builds the entity. Unlike the prompted form it takes
// rotation in degrees, so 90 becomes pi/2, and it does not write the given height back to
// TEXTSIZE.
Run run_text(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "text";
  auto at = point_req(id, params, "at");
  if (!at) return std::unexpected(at.error());
  const JsonValue* tv = params.find("text");
  if (tv == nullptr || tv->if_string() == nullptr) return std::unexpected(bad(id, "`text` is required"));
  if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
  double height = default_text_height(s);
  if (const JsonValue* hv = params.find("height")) {
    // A height that is not a finite number is ignored in favour of the default. A finite one is
    // taken even if it is zero or negative, and is then refused by the test below.
    if (const auto x = hv->as_f64(); x && std::isfinite(*x)) height = *x;
  }
  if (!(height > 0)) return std::unexpected(bad(id, "height must be positive"));
  std::string_view word = "L";
  // A `justify` that is missing or not a string means left; a string that is not a known word is
  // an error.
  if (const JsonValue* jv = params.find("justify"); jv != nullptr && jv->if_string() != nullptr) word = *jv->if_string();
  const auto codes = justify(word);
  if (!codes) return std::unexpected(bad(id, "unknown justification"));
  double rotation = 0;
  if (const JsonValue* rv = params.find("rotation")) {
    if (const auto x = rv->as_f64(); x && std::isfinite(*x)) rotation = *x * (std::numbers::pi / 180.0);
  }
  auto h = add(s, make_text(s, *tv->if_string(), codes->first, codes->second, at->x, at->y, height, rotation));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
