// MTEXT: one multiline text entity. The machine takes a first corner, options
// (height, justification, line spacing, rotation, style, width, columns) and
// the opposite corner, then lines of text, one paragraph each; the JSON form
// places the entity at a point with paragraph and column keys.
//
// Call flow: begin (echo) ─► first corner ─► { option ─► option prompts }*
//            ─► opposite corner (unless a width is set) ─► { line }* ─► Enter
#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::draw {

using geom::Vec2;

// [SECTION] Options

MTextOpts MTextOpts::make(const Session& s) {
  MTextOpts o;
  o.style = text_style_name(s);
  o.height = default_text_height(s);
  return o;
}

// Turns the first corner, and the opposite one if given, into insertion point and width. The
// corners are measured along the text's own axes, so the box turns with the rotation. Without an
// opposite corner the text goes at the first corner with the width option, or 0 if that was never
// set.
doc::MText MTextOpts::mtext(const std::optional<Vec2>& opposite, std::string contents, double x, double y) const {
  const Vec2 c{x, y};
  const Vec2 u{std::cos(rotation), std::sin(rotation)};
  const Vec2 v{-std::sin(rotation), std::cos(rotation)};
  // Kept within 1..9 so that row and column below both stay within 0..2.
  const std::uint8_t a = std::clamp<std::uint8_t>(attachment, 1, 9);
  Vec2 at = c;
  double w = width.value_or(0.0);
  // Corners may be picked in any order, hence min and max. With rotation 0, first corner (0,0),
  // opposite (10,-4) and attachment 5, row and column are both 1, so the text goes at (5,-2) with
  // width 10. Attachment 9 would put it at (10,-4).
  if (opposite) {
    const Vec2 d = *opposite - c;
    const double du = d.dot(u);
    const double dv = d.dot(v);
    const double x0 = std::min(du, 0.0);
    const double x1 = std::max(du, 0.0);
    const double y0 = std::min(dv, 0.0);
    const double y1 = std::max(dv, 0.0);
    const int row = (a - 1) / 3;
    const int col = (a - 1) % 3;
    const double xo = col == 0 ? x0 : col == 1 ? (x0 + x1) / 2 : x1;
    // Row 0 is the top, so it takes the larger v value.
    const double yo = row == 0 ? y1 : row == 1 ? (y0 + y1) / 2 : y0;
    at = c + u * xo + v * yo;
    // The width measured from the corners replaces one set as an option.
    w = x1 - x0;
  }
  doc::MText m;
  m.insert = {at.x, at.y, 0};
  m.height = height;
  m.width = w;
  m.attach = a;
  m.rotation = rotation;
  m.style = style;
  m.contents = std::move(contents);
  m.line_spacing = line_spacing;
  m.line_spacing_exact = line_spacing_exact;
  // Columns need a width; with 0 they are dropped without an error.
  if (w > 0) m.columns = columns;
  return m;
}

namespace {

// The numeric values matter: ask_input returns the next prompt as an int, and MTextM::input casts
// it back.
enum class Ask : std::uint8_t {
  Height,
  Justify,
  SpacingType,
  SpacingFactor,
  Rotation,
  Style,
  Width,
  ColumnType,
  ColumnWidth,
  ColumnCount,
  Gutter,
  ColumnHeight,
};
// One past the last Ask value, ColumnHeight at 11. A new enumerator has to raise it, or input()
// would take that prompt for the end of the options.
constexpr int kDone = 12;

// Matches the exact spelling of the keywords offered at the opposite corner prompt, letter case
// included. The follow-up prompts, such as SpacingFactor or Gutter, have no keyword here and are
// reached only through ask_input.
std::optional<Ask> from_keyword(std::string_view kw) {
  if (kw == "Height") return Ask::Height;
  if (kw == "Justify") return Ask::Justify;
  if (kw == "Line spacing") return Ask::SpacingType;
  if (kw == "Rotation") return Ask::Rotation;
  if (kw == "Style") return Ask::Style;
  if (kw == "Width") return Ask::Width;
  if (kw == "Columns") return Ask::ColumnType;
  return std::nullopt;
}

Accept accept_kw_enter() {
  Accept a;
  a.enter = true;
  return a;
}

// Gives the prompt the first corner as its base, the same point ask_input measures picked
// distances and angles from.
Prompt with_base(Prompt p, Vec2 c) {
  p.base = c;
  return p;
}

// The default of the column width prompt: only with a width above 0.
std::optional<double> column_width_default(const MTextOpts& o) {
  if (!o.width || !(*o.width > 0)) return std::nullopt;
  // For static columns `width` holds a single column, worked out at the gutter prompt, so the
  // larger total is offered: width 30 and total 100 give 100.
  if (o.columns && o.columns->type == doc::MTextColumnType::Static) return std::max(*o.width, o.total_width);
  return *o.width;
}

// A stored count below 3 is offered as 2, so a count of 1 is not offered again.
std::uint64_t count_default(const MTextOpts& o) {
  return o.columns && o.columns->count >= 3 ? o.columns->count : 2;
}

// The defaults shown have to match what ask_input does on Enter. Where none is shown for column
// width or height, Enter is an error there; at the width prompt it leaves the width as it was.
Prompt ask_prompt(Ask ask, const MTextOpts& o, Vec2 c) {
  switch (ask) {
    case Ask::Height:
      return with_base(Prompt::ask("Specify height", accept_point_number_enter()).with_default(fmt_fixed(o.height, 4)),
                       c);
    case Ask::Justify:
      return Prompt::ask("Enter justification", accept_kw_enter())
          .kw({"TL", "TC", "TR", "ML", "MC", "MR", "BL", "BC", "BR"})
          .with_default(attach_name(o.attachment));
    case Ask::SpacingType:
      return Prompt::ask("Enter line spacing type", accept_kw_enter())
          .kw({"At least", "Exactly"})
          .with_default(o.line_spacing_exact ? "Exactly" : "At least");
    case Ask::SpacingFactor:
      // The "x" marks the value as a factor; without it ask_input would read the same number as a
      // distance.
      return Prompt::ask("Enter line spacing factor or distance", accept_number_enter())
          .with_default(mtext_opts::trim(o.line_spacing) + "x");
    case Ask::Rotation:
      return with_base(Prompt::ask("Specify rotation angle", accept_point_number_enter())
                           .with_default(mtext_opts::trim(o.rotation * 180.0 / std::numbers::pi)),
                       c);
    case Ask::Style: {
      Accept a = accept_kw_enter();
      a.text = true;
      return Prompt::ask("Enter style name", a).kw({"?"}).with_default(o.style);
    }
    case Ask::Width:
      return with_base(Prompt::ask("Specify width", accept_point_number_enter()), c);
    case Ask::ColumnType: {
      const char* def = !o.columns ? "No" : o.columns->type == doc::MTextColumnType::Dynamic ? "Dynamic" : "Static";
      return Prompt::ask("Enter column type", accept_kw_enter()).kw({"Dynamic", "Static", "No"}).with_default(def);
    }
    case Ask::ColumnWidth: {
      // `columns` was already updated by the column type prompt, so its type decides which width
      // is meant.
      const bool total = o.columns && o.columns->type == doc::MTextColumnType::Static;
      Prompt p = with_base(
          Prompt::ask(total ? "Specify total width" : "Specify column width", accept_point_number_enter()), c);
      if (const auto d = column_width_default(o)) p = std::move(p).with_default(fmt_fixed(*d, 4));
      return p;
    }
    case Ask::ColumnCount:
      return Prompt::ask("Specify number of columns", accept_number_enter())
          .with_default(std::to_string(count_default(o)));
    case Ask::Gutter:
      return with_base(Prompt::ask("Specify gutter width", accept_point_number_enter())
                           .with_default(fmt_fixed(o.columns ? o.columns->gutter : o.height, 4)),
                       c);
    case Ask::ColumnHeight: {
      Prompt p = with_base(Prompt::ask("Specify column height", accept_point_number_enter()), c);
      if (o.columns && o.columns->height > 0) p = std::move(p).with_default(fmt_fixed(o.columns->height, 4));
      return p;
    }
  }
  // Every enumerator returns above. A new one without a case would end up here, which is undefined
  // behaviour.
  std::unreachable();
}

EngineError mtext_error(std::string text) { return EngineError::message(std::move(text)); }

// A keyword or a text as a word; none for other input.
std::optional<std::string> word_of(const Input& in) {
  if (const auto* k = in.as<Input::Keyword>()) return std::string(trim_white_space(k->word));
  if (const auto* t = in.as<Input::Text>()) return std::string(trim_white_space(t->text));
  return std::nullopt;
}

// A distance from a point (|(P − C)·axis|) or a typed text; none otherwise.
std::optional<double> distance_of(const Input& in, Vec2 c, Vec2 axis) {
  if (const auto* p = in.as<Input::Point>()) return std::abs((p->p - c).dot(axis));
  if (const auto* t = in.as<Input::Text>()) return units::parse_distance(t->text);
  return std::nullopt;
}

// One input at an option prompt: the next option (kDone when the options
// end), the options updated only on success.
[[nodiscard]] std::expected<int, EngineError> ask_input(Ask ask, Session& s, const Input& in, MTextOpts& opts, Vec2 c) {
  // Changes go to a copy that replaces `opts` at the end, so an error or a repeated prompt leaves
  // the options untouched.
  MTextOpts o = opts;
  // The text's axes under the current rotation, u along the lines and v across them. With a
  // rotation of 90 degrees and the first corner at (0,0), a pick at (3,8) gives a width of 8.
  const Vec2 u{std::cos(o.rotation), std::sin(o.rotation)};
  const Vec2 v{-std::sin(o.rotation), std::cos(o.rotation)};
  const bool enter = in.is<Input::Enter>();
  const auto self = static_cast<int>(ask);
  int next = kDone;
  switch (ask) {
    case Ask::Height: {
      // A remembered height of zero or below would make text nobody can see.
      if (enter && !(o.height > 0)) return std::unexpected(mtext_error("Requires a positive height."));
      if (enter) return kDone;
      // Returning `self` asks the same question again without an error.
      if (in.is<Input::Keyword>()) return self;
      std::optional<double> h;
      if (const auto* p = in.as<Input::Point>()) h = (p->p - c).length();
      if (const auto* t = in.as<Input::Text>()) h = units::parse_distance(t->text);
      if (!in.is<Input::Point>() && !in.is<Input::Text>()) return self;
      if (!h || !std::isfinite(*h) || !(*h > 0)) return std::unexpected(mtext_error("Requires a positive height."));
      // The header takes the new height at this prompt, not when the text is added. If the write
      // is refused, the option keeps its old value too.
      auto d = s.doc_mut();
      if (!d) return std::unexpected(d.error());
      (*d)->header.mut().set("TEXTSIZE", doc::HVal::from_real(*h));
      o.height = *h;
      break;
    }
    case Ask::Justify: {
      if (enter) return kDone;
      const auto w = word_of(in);
      const auto a = w ? attach_code(*w) : std::nullopt;
      if (!a) return std::unexpected(mtext_error("Invalid option keyword."));
      o.attachment = *a;
      break;
    }
    case Ask::SpacingType: {
      // Set before the Enter test, so that keeping the present type still leads on to the factor.
      next = static_cast<int>(Ask::SpacingFactor);
      if (enter) return next;
      const auto w = word_of(in);
      const std::string l = w ? ascii_lowercase(*w) : std::string();
      if (l == "a" || l == "at" || l == "at least") {
        o.line_spacing_exact = false;
      } else if (l == "e" || l == "exactly") {
        o.line_spacing_exact = true;
      } else {
        return std::unexpected(mtext_error("Invalid option keyword."));
      }
      break;
    }
    case Ask::SpacingFactor: {
      if (enter) return kDone;
      const auto* t = in.as<Input::Text>();
      if (t == nullptr) return self;
      const std::string_view w = trim_white_space(t->text);
      std::optional<double> f;
      // "1.5x" is a factor as it stands. A plain distance is divided by 5/3 of the text height:
      // with height 3, a distance of 7.5 gives 7.5 / 5 = 1.5. The height is above 0 here, because
      // MTextM asks for it before any other option when it isn't.
      if (!w.empty() && (w.back() == 'x' || w.back() == 'X')) {
        f = parse_real(trim_white_space(w.substr(0, w.size() - 1)));
      } else if (const auto d = units::parse_distance(w)) {
        f = *d / (o.height * 5.0 / 3.0);
      }
      // The limits are widened by 1e-9, so a distance that works out at 0.25 or 4 isn't refused
      // over a rounding error.
      if (!f || !(*f >= 0.249999999 && *f <= 4.000000001)) {
        return std::unexpected(mtext_error("Requires a factor between 0.25x and 4x, or a distance."));
      }
      o.line_spacing = *f;
      break;
    }
    case Ask::Rotation: {
      if (enter) return kDone;
      if (const auto* p = in.as<Input::Point>()) {
        // The angle runs from the first corner to the picked point; picking the corner itself
        // gives 0.
        const Vec2 d = p->p - c;
        o.rotation = curves::reduce(std::atan2(d.y, d.x));
        break;
      }
      const auto* t = in.as<Input::Text>();
      if (t == nullptr) return self;
      const doc::Drawing* dr = s.drawing();
      // Typed angles are read under the drawing's angle settings, so the same text can mean
      // different directions in two drawings.
      const AngleSettings angles = dr != nullptr ? AngleSettings::from_header(*dr->header) : AngleSettings{};
      const auto a = angles.direction(t->text);
      if (!a || !std::isfinite(*a)) return std::unexpected(mtext_error("Requires an angle."));
      o.rotation = *a;
      break;
    }
    case Ask::Style: {
      if (enter) return kDone;
      const std::string name = word_of(in).value_or(std::string());
      const doc::Drawing* dr = s.drawing();
      if (dr == nullptr) return std::unexpected(EngineError::no_document());
      // Lists the styles and asks again, with the options unchanged.
      if (name == "?") {
        std::string line = "Text styles: ";
        bool first = true;
        for (const auto& ts : *dr->text_styles) {
          if (!first) line += ", ";
          line += ts.name;
          first = false;
        }
        s.echo(std::move(line));
        return self;
      }
      const doc::TextStyle* ts = dr->text_style(name);
      if (ts == nullptr) return std::unexpected(mtext_error("Cannot find text style \"" + name + "\"."));
      // Takes the name from the style that was found, not from what was typed.
      o.style = ts->name;
      break;
    }
    // Once a width is set, even 0, MTextM no longer asks for the opposite corner and goes on to
    // the text lines. Enter sets nothing, so the corner prompt comes back if no width was there
    // before.
    case Ask::Width: {
      if (enter) return kDone;
      if (in.is<Input::Keyword>()) return self;
      if (!in.is<Input::Point>() && !in.is<Input::Text>()) return self;
      const auto w = distance_of(in, c, u);
      if (!w || !std::isfinite(*w) || !(*w >= 0)) return std::unexpected(mtext_error("Requires a non-negative width."));
      o.width = *w;
      break;
    }
    // Opens a chain of prompts. Dynamic goes on to column width, gutter and height; static to
    // total width, count, gutter and height; "No" drops the columns and ends. Each answer is
    // committed on its own, so a later error in the chain doesn't undo the earlier ones.
    case Ask::ColumnType: {
      if (enter) return kDone;
      const auto w = word_of(in);
      const std::string l = w ? ascii_lowercase(*w) : std::string();
      if (l == "n" || l == "no") {
        o.columns.reset();
        break;
      }
      const bool stat = l == "s" || l == "static";
      const bool dyn = l == "d" || l == "dynamic";
      if (!stat && !dyn) return std::unexpected(mtext_error("Invalid option keyword."));
      doc::MTextColumns cols;
      // Switching between the types keeps gutter, height and count, which then serve as defaults
      // in the following prompts.
      if (o.columns) {
        cols = *o.columns;
      } else {
        cols.gutter = o.height;
        cols.height = 0;
        cols.count = 2;
        cols.flow_reversed = false;
      }
      cols.type = dyn ? doc::MTextColumnType::Dynamic : doc::MTextColumnType::Static;
      // Heights of single columns belong to the earlier setup and are dropped; a dynamic layout
      // starts with automatic height.
      cols.heights.clear();
      cols.auto_height = dyn;
      o.columns = std::move(cols);
      next = static_cast<int>(Ask::ColumnWidth);
      break;
    }
    case Ask::ColumnWidth: {
      std::optional<double> x = enter ? column_width_default(o) : distance_of(in, c, u);
      if (!x || !std::isfinite(*x) || !(*x > 0)) return std::unexpected(mtext_error("Requires a positive value."));
      // A static total can't be split until count and gutter are known, so it is kept in
      // `total_width` and `width` follows at the gutter prompt. Dynamic columns take the value as
      // the width of one column.
      if (o.columns && o.columns->type == doc::MTextColumnType::Static) {
        o.total_width = *x;
        next = static_cast<int>(Ask::ColumnCount);
      } else {
        o.width = *x;
        next = static_cast<int>(Ask::Gutter);
      }
      break;
    }
    case Ask::ColumnCount: {
      std::optional<double> n;
      if (enter) {
        n = static_cast<double>(count_default(o));
      } else if (const auto* t = in.as<Input::Text>()) {
        n = units::parse_distance(t->text);
      }
      // A picked point or a keyword leaves `n` empty and fails here, as do 0, 101 and 2.5. After
      // this test the cast to 16 bits can't lose anything.
      if (!n || !(*n >= 1 && *n <= 100) || std::floor(*n) != *n) {
        return std::unexpected(mtext_error("Requires a whole number of columns from 1 to 100."));
      }
      if (o.columns) o.columns->count = static_cast<std::uint16_t>(*n);
      next = static_cast<int>(Ask::Gutter);
      break;
    }
    case Ask::Gutter: {
      std::optional<double> g;
      if (enter) {
        if (o.columns) g = o.columns->gutter;
      } else {
        g = distance_of(in, c, u);
      }
      if (!g || !std::isfinite(*g) || !(*g >= 0)) return std::unexpected(mtext_error("Requires a gutter width of 0 or more."));
      if (o.columns && o.columns->type == doc::MTextColumnType::Dynamic) {
        o.columns->gutter = *g;
      } else {
        // The gutters lie between the columns, so n columns have n - 1 of them. A total of 100
        // with 3 columns and a gutter of 5 gives (100 - 10) / 3 = 30 per column. A count below 2
        // is treated as one column, which takes the full total.
        const double n = o.columns ? std::max<double>(o.columns->count < 2 ? 1 : o.columns->count, 1) : 1;
        const double cw = (o.total_width - *g * (n - 1)) / n;
        // Catches gutters that use up the total: with 3 columns and a total of 100, a gutter of 50
        // leaves nothing.
        if (!std::isfinite(cw) || !(cw > 0)) {
          return std::unexpected(mtext_error("The columns and gutters don't fit in the total width."));
        }
        o.width = cw;
        if (o.columns) o.columns->gutter = *g;
      }
      next = static_cast<int>(Ask::ColumnHeight);
      break;
    }
    case Ask::ColumnHeight: {
      std::optional<double> h;
      if (enter) {
        if (o.columns && o.columns->height > 0) h = o.columns->height;
      } else {
        // Measured along v, across the lines, unlike the widths and the gutter.
        h = distance_of(in, c, v);
      }
      if (!h || !std::isfinite(*h) || !(*h > 0)) return std::unexpected(mtext_error("Requires a positive value."));
      if (o.columns) o.columns->height = *h;
      break;
    }
  }
  opts = std::move(o);
  return next;
}

// The stage is not stored as such; it follows from which fields are set. prompt() and input() test
// them in the same order: an open option, no first corner, neither opposite corner nor width, then
// text lines. A change to one has to be made in the other, or the answer would be handled as
// belonging to another question.
class MTextM final : public Interactive {
 public:
  std::string name() const override { return "MTEXT"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // The current style and height are read once, here, so the options belong to one run of the
    // command.
    opts_ = MTextOpts::make(s);
    if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
    s.echo("Current text style:  \"" + opts_.style + "\"  Text height:  " + fmt_fixed(opts_.height, 4) +
           "  Annotative:  " + (style_annotative(s, opts_.style) ? "Yes" : "No"));
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (ask_ && first_) return ask_prompt(*ask_, opts_, *first_);
    if (!first_) return Prompt::ask("Specify first corner", accept_point_enter());
    // Setting a width at the option prompts makes this false, which is how the Width option skips
    // the opposite corner.
    if (!opposite_ && !opts_.width) {
      Prompt p = Prompt::ask("Specify opposite corner", accept_point_enter())
                     .kw({"Height", "Justify", "Line spacing", "Rotation", "Style", "Width", "Columns"});
      p.base = first_;
      return p;
    }
    Accept a;
    a.text = true;
    a.enter = true;
    return Prompt::ask(lines_.empty() ? "Enter text (use \\P for new paragraphs)"
                                      : "Enter next line of text (empty line to finish)",
                       a);
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (ask_ && first_) {
      auto next = ask_input(*ask_, s, in, opts_, *first_);
      // On an error `ask_` stays set, so prompt() still gives the same question.
      if (!next) return std::unexpected(next.error());
      if (*next < kDone) {
        ask_ = static_cast<Ask>(*next);
      } else {
        ask_.reset();
      }
      return Step::Continue;
    }
    if (!first_) {
      // Leaving at either corner prompt ends the command without adding anything.
      if (in.is<Input::Enter>()) return Step::Done;
      if (const auto* p = in.as<Input::Point>()) {
        first_ = p->p;
        // Without a usable height from TEXTSIZE the height is asked first.
        if (!(opts_.height > 0)) ask_ = Ask::Height;
      }
      return Step::Continue;
    }
    if (!opposite_ && !opts_.width) {
      if (in.is<Input::Enter>()) return Step::Done;
      if (const auto* p = in.as<Input::Point>()) opposite_ = p->p;
      if (const auto* k = in.as<Input::Keyword>()) {
        // An unknown word also empties `ask_`, so the stage is still the opposite corner after the
        // error.
        ask_ = from_keyword(k->word);
        if (!ask_) return std::unexpected(EngineError::message("Invalid option keyword."));
      }
      return Step::Continue;
    }
    // An empty text falls through and finishes the entity just as Enter does.
    if (const auto* t = in.as<Input::Text>(); t != nullptr && !t->text.empty()) {
      lines_.push_back(t->text);
      return Step::Continue;
    }
    // Stray points and keywords are ignored at this stage and the line prompt stays.
    if (!in.is<Input::Enter>() && !in.is<Input::Text>()) return Step::Continue;
    if (lines_.empty()) return Step::Done;
    std::string contents;
    // Each typed line becomes a paragraph: "a" and "b" give a\Pb, with no separator after the last
    // one.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (i != 0) contents += "\\P";
      contents += lines_[i];
    }
    // `first_` is certain to be set at this stage. `opposite_` is empty when a width took its
    // place, and mtext() then puts the text at the first corner.
    auto h = add(s, opts_.mtext(opposite_, std::move(contents), first_->x, first_->y));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  // Shows the box only while the opposite corner is awaited, hence the same fields as in prompt().
  // The cursor is split along the text's axes: with a rotation of 90 degrees, the first corner at
  // (0,0) and the cursor at (-2,5), the corners are (0,0), (0,5), (-2,5) and (-2,0).
  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (!first_ || opposite_ || ask_ || opts_.width) return {};
    const Vec2 u{std::cos(opts_.rotation), std::sin(opts_.rotation)};
    const Vec2 v{-std::sin(opts_.rotation), std::cos(opts_.rotation)};
    const Vec2 c = *first_;
    const double a = (cursor - c).dot(u);
    const double b = (cursor - c).dot(v);
    doc::LwPolyline p;
    for (const Vec2 q : {c, c + u * a, c + u * a + v * b, c + v * b}) p.vertices.push_back(geom::PolyVertex{q, 0, 0, 0});
    p.closed = true;
    return {p};
  }

 private:
  std::optional<Vec2> first_;
  // Stays empty when the width option is used instead.
  std::optional<Vec2> opposite_;
  MTextOpts opts_;
  // Typed lines wait here; the entity is made only when the input ends.
  std::vector<std::string> lines_;
  // The option prompt now open. While set, it takes all input before the corner and text stages
  // see it.
  std::optional<Ask> ask_;
};

}  // namespace

MachinePtr make_mtext(const Session&) { return std::make_unique<MTextM>(); }

// [SECTION] JSON form

Run run_mtext(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "mtext";
  // `at` is the insertion point itself. Unlike the corners of the machine, it is not moved
  // according to the attachment.
  auto at = point_req(id, params, "at");
  if (!at) return std::unexpected(at.error());
  const JsonValue* tv = params.find("text");
  if (tv == nullptr || tv->if_string() == nullptr) return std::unexpected(bad(id, "`text` is required"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  double height = default_text_height(s);
  // A height that isn't a finite number is passed over and the default stays; a number of 0 or
  // below is taken and then refused.
  if (const JsonValue* hv = params.find("height"); hv != nullptr && hv->is_number()) {
    if (const auto x = hv->as_f64(); x && std::isfinite(*x)) height = *x;
  }
  if (!(height > 0)) return std::unexpected(bad(id, "height must be positive"));
  std::string style = text_style_name(s);
  if (const JsonValue* sv = params.find("style"); sv != nullptr && sv->if_string() != nullptr) {
    const doc::TextStyle* ts = d->text_style(*sv->if_string());
    if (ts == nullptr) return std::unexpected(bad(id, "no text style \"" + *sv->if_string() + "\""));
    style = ts->name;
  }
  // `justify` wins over the numeric `attach`. An unknown `justify` is an error, while `attach` is
  // pulled into range: 0 becomes 1 and 12 becomes 9.
  std::uint8_t attach = 1;
  if (const JsonValue* jv = params.find("justify"); jv != nullptr && jv->if_string() != nullptr) {
    const auto a = attach_code(*jv->if_string());
    if (!a) return std::unexpected(bad(id, "`justify` must be TL, TC, TR, ML, MC, MR, BL, BC or BR"));
    attach = *a;
  } else if (const JsonValue* av = params.find("attach");
             av != nullptr && av->if_number() != nullptr && av->if_number()->is_integer()) {
    if (const auto u = av->if_number()->as_u64()) attach = static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*u, 1, 9));
  }
  double width = 0;
  if (const JsonValue* wv = params.find("width"); wv != nullptr && wv->is_number()) {
    // A negative width counts as 0.
    if (const auto x = wv->as_f64(); x && std::isfinite(*x)) width = std::max(*x, 0.0);
  }
  double rotation = 0;
  if (const JsonValue* rv = params.find("rotation"); rv != nullptr && rv->is_number()) {
    // Degrees in the JSON, radians in the entity: 90 becomes about 1.5708.
    if (const auto x = rv->as_f64(); x && std::isfinite(*x)) rotation = *x * (std::numbers::pi / 180.0);
  }
  std::string text;
  // Line breaks become paragraph marks before json_paragraphs sees the text, so "a", a newline and
  // "b" arrive there as a\Pb.
  for (const char ch : *tv->if_string()) {
    if (ch == '\n') {
      text += "\\P";
    } else {
      text += ch;
    }
  }
  auto contents = json_paragraphs(params, text);
  if (!contents) return std::unexpected(contents.error());
  double spacing = 1.0;
  if (const JsonValue* lv = params.find("lineSpacing"); lv != nullptr && lv->is_number()) {
    if (const auto x = lv->as_f64(); x && std::isfinite(*x)) spacing = *x;
  }
  const bool exact = bool_or(params, "lineSpacingExact", false);
  // Has to come after height and width are settled, because the columns are worked out with both.
  auto columns = json_columns(params, height, width);
  if (!columns) return std::unexpected(columns.error());
  doc::MText m;
  m.insert = {at->x, at->y, 0};
  m.height = height;
  m.width = width;
  m.attach = attach;
  m.rotation = rotation;
  m.style = std::move(style);
  m.contents = std::move(*contents);
  m.line_spacing = spacing;
  m.line_spacing_exact = exact;
  m.columns = std::move(*columns);
  // The only write of the JSON form. Everything above just reads and checks, so a refused request
  // leaves the drawing unchanged.
  auto h = add(s, std::move(m));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
