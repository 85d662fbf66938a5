// MLINE: one multiline through picked points with the current style,
// justification and scale; and the multiline services MLSTYLE and MLEDIT
// share (defaults, style lookup, write-back, explosion).
//
// Call flow: begin (settings echo) ─► { point | Justification | Scale |
//            STyle ─► sub-prompt ─► echo | Undo }* ─► Enter (open) | Close
#include "commands/draw/mline.hpp"

#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "doc/mline_ops.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::draw {

using geom::Vec2;

// [SECTION] Shared services

std::pair<doc::MLineJust, double> mline_defaults(const Session& s) {
  // Without a drawing the result is Top at scale 1. Otherwise the header decides, and both MLINE
  // routes start from this pair.
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return {doc::MLineJust::Top, 1.0};
  double scale = 1.0;
  // The fallback scale is 20 when MEASUREMENT is 1 and 1 otherwise. A finite CMLSCALE replaces it
  // whatever its sign or size: MEASUREMENT 1 with CMLSCALE 0.5 gives 0.5, and 20 remains only when
  // CMLSCALE is absent, not a number or not finite.
  if (const doc::HVal* m = d->header->get("MEASUREMENT"); m != nullptr && m->as_i64() == 1) scale = 20.0;
  if (const doc::HVal* v = d->header->get("CMLSCALE")) {
    if (const auto x = v->as_f64(); x && std::isfinite(*x)) scale = *x;
  }
  // CMLJUST 1 means Zero and 2 means Bottom; a missing entry, 0 or an unknown value stays Top.
  doc::MLineJust j = doc::MLineJust::Top;
  if (const doc::HVal* v = d->header->get("CMLJUST")) {
    const auto i = v->as_i64();
    if (i == 1) j = doc::MLineJust::Zero;
    if (i == 2) j = doc::MLineJust::Bottom;
  }
  return {j, scale};
}

// Ignores case and surrounding blanks and takes the full word or its first letter, so " Z " gives
// Zero. Anything else, an empty string included, gives nullopt, and each caller words its own
// error.
std::optional<doc::MLineJust> just_of(std::string_view text) {
  const std::string t = ascii_lowercase(trim_white_space(text));
  if (t == "top" || t == "t") return doc::MLineJust::Top;
  if (t == "zero" || t == "z") return doc::MLineJust::Zero;
  if (t == "bottom" || t == "b") return doc::MLineJust::Bottom;
  return std::nullopt;
}

EngineError other(std::string text) { return EngineError::message(std::move(text)); }

// Returns a copy of the first style whose name matches without regard to case, so the caller can
// keep it while the drawing changes. The error quotes the trimmed name.
[[nodiscard]] std::expected<doc::MLineStyle, EngineError> style_named(const Session& s, std::string_view name) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const std::string_view n = trim_white_space(name);
  for (const doc::MLineStyle& st : *d->mline_styles) {
    if (ascii_iequals(st.name, n)) return st;
  }
  return std::unexpected(other("Cannot find multiline style \"" + std::string(n) + "\"."));
}

// Replaces only the entity's kind, leaving its common properties as they were. The callback moves
// `ml` out, so it can deliver the multiline only once.
[[nodiscard]] std::expected<void, EngineError> store(Session& s, doc::Handle h, doc::MLine ml) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  auto ok = (*d)->modify_entity(h, [&ml](doc::Entity& e) { e.kind = std::move(ml); });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  return {};
}

// Element lines come first, then caps. Every piece starts from the multiline's common properties,
// and only element lines may override them.
std::vector<doc::Entity> explode(const doc::Entity& e, const doc::MLine& ml) {
  const doc::MLineGeometry g = doc::geometry(ml);
  std::vector<doc::Entity> out;
  out.reserve(g.lines.size() + g.caps.size());
  for (const doc::MLinePiece& p : g.lines) {
    doc::Entity piece;
    piece.common = e.common;
    // A piece whose element index has no definition keeps the multiline's own color and linetype.
    if (p.element < ml.def.elements.size()) {
      const doc::MLineElement& el = ml.def.elements[p.element];
      const auto kind = el.color.kind();
      // Only an explicit index or true color overrides; an element with any other kind of color
      // keeps what the multiline has.
      if (kind == color::Color::Kind::Index || kind == color::Color::Kind::True) piece.common.color = el.color;
      const std::string_view lt = trim_white_space(el.linetype);
      // A blank, BYLAYER or BYBLOCK linetype names no concrete pattern, so the multiline's
      // linetype stays.
      if (!lt.empty() && !ascii_iequals(lt, "BYLAYER") && !ascii_iequals(lt, "BYBLOCK")) {
        piece.common.linetype = el.linetype;
      }
    }
    piece.kind = line_kind(p.start, p.end);
    out.push_back(std::move(piece));
  }
  // Caps belong to no single element, so they take the multiline's color and linetype unchanged.
  for (const geom::Segment& c : g.caps) {
    doc::Entity piece;
    piece.common = e.common;
    if (const auto* l = c.line()) {
      piece.kind = line_kind(l->start, l->end);
    } else if (const auto* a = c.arc()) {
      piece.kind = doc::Arc{{a->arc.center.x, a->arc.center.y, 0}, a->arc.radius, a->arc.start, a->arc.end};
    }
    out.push_back(std::move(piece));
  }
  return out;
}

// [SECTION] MLINE

namespace {

std::string_view just_name(doc::MLineJust j) {
  switch (j) {
    case doc::MLineJust::Top:
      return "Top";
    case doc::MLineJust::Zero:
      return "Zero";
    case doc::MLineJust::Bottom:
      return "Bottom";
  }
  // Falling out of the switch is undefined behaviour, so a new justification needs its own case
  // above.
  std::unreachable();
}

// `sub_` selects both the question asked and the handler that gets the answer, so prompt and input
// must branch on it alike. Points are only buffered until finish adds one entity, while a changed
// setting goes to the header at once and stays there even if the command is then cancelled.
class MlineM final : public Interactive {
 public:
  std::string name() const override { return "MLINE"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    std::tie(just_, scale_) = mline_defaults(s);
    if (const doc::Drawing* d = s.drawing()) style_ = d->current_mline_style();
    echo_settings(s);
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    switch (sub_) {
      case Sub::Just:
        return Prompt::ask("Enter justification type", enter_only())
            .kw({"Top", "Zero", "Bottom"})
            .with_default(ascii_lowercase(just_name(just_)));
      case Sub::Scale:
        return Prompt::ask("Enter mline scale", accept_number_enter()).with_default(fmt_fixed(scale_, 2));
      case Sub::Style: {
        Accept a = enter_only();
        a.text = true;
        return Prompt::ask("Enter mline style name or [?]", a).with_default(style_.name);
      }
      case Sub::None:
        break;
    }
    if (points_.empty()) {
      // Settings are offered only before the first point. Undoing back to no points brings them up
      // again.
      return Prompt::ask("Specify start point", accept_point_enter()).kw({"Justification", "Scale", "STyle"});
    }
    Prompt p = Prompt::ask("Specify next point", accept_point_enter());
    // Close needs three points, the same threshold that input and finish test.
    p = points_.size() >= 3 ? std::move(p).kw({"Close", "Undo"}) : std::move(p).kw({"Undo"});
    p.base = points_.back();
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    // An open sub-prompt takes the input first. Otherwise Enter, which there means keep the
    // current value, would end the whole multiline.
    switch (sub_) {
      case Sub::Just:
        return input_just(s, in);
      case Sub::Scale:
        return input_scale(s, in);
      case Sub::Style:
        return input_style(s, in);
      case Sub::None:
        break;
    }
    if (const auto* p = in.as<Input::Point>()) {
      // Once kMaxPoints is reached further picks are dropped without an error, and the user can
      // still undo, close or press Enter.
      if (points_.size() >= kMaxPoints) return Step::Continue;
      // A pick on top of the previous point would make a zero-length segment, which has no
      // direction to offset from.
      if (!points_.empty() && (p->p - points_.back()).length() <= 1e-12) return Step::Continue;
      points_.push_back(p->p);
      return Step::Continue;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Undo" && !points_.empty()) points_.pop_back();
      if (k->word == "Justification") sub_ = Sub::Just;
      if (k->word == "Scale") sub_ = Sub::Scale;
      if (k->word == "STyle") sub_ = Sub::Style;
      if (k->word == "Close" && points_.size() >= 3) return finish(s, /*closed=*/true);
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      // Enter with no point or a single one cancels and adds nothing.
      if (points_.size() < 2) return Step::Cancelled;
      return finish(s, /*closed=*/false);
    }
    return Step::Continue;
  }

  // Builds the same multiline that Enter would add if the cursor were picked next, always open.
  // With one point and the cursor on it there is no segment, so nothing is shown.
  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (sub_ != Sub::None || points_.empty()) return {};
    std::vector<Vec2> pts = points_;
    if ((cursor - pts.back()).length() > 1e-12) pts.push_back(cursor);
    if (pts.size() < 2) return {};
    return {doc::new_mline(style_, pts, /*closed=*/false, just_, scale_)};
  }

 private:
  enum class Sub : std::uint8_t { None, Just, Scale, Style };

  static Accept enter_only() {
    Accept a;
    a.enter = true;
    return a;
  }

  void echo_settings(Session& s) const {
    s.echo("Current settings: Justification = " + std::string(just_name(just_)) + ", Scale = " + fmt_fixed(scale_, 2) +
           ", Style = " + style_.name);
  }

  // Makes the multiline through the points (closed only with more than two).
  [[nodiscard]] std::expected<Step, EngineError> finish(Session& s, bool closed) {
    if (points_.size() < 2) return Step::Done;
    // The size test repeats the one in input, so two points can never be stored as closed.
    auto h = add(s, doc::new_mline(style_, points_, closed && points_.size() > 2, just_, scale_));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  // Fails when the drawing can't be opened for change. Callers update their own member only after
  // success, which keeps the header and the running command in agreement.
  [[nodiscard]] std::expected<void, EngineError> set_header(Session& s, std::string_view name, doc::HVal v) {
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    (*d)->header.mut().set(name, std::move(v));
    return {};
  }

  // Common way out of each sub-prompt: back to the point prompt, with the settings echoed again.
  [[nodiscard]] std::expected<Step, EngineError> close_sub(Session& s) {
    sub_ = Sub::None;
    echo_settings(s);
    return Step::Continue;
  }

  [[nodiscard]] std::expected<Step, EngineError> input_just(Session& s, const Input& in) {
    std::optional<std::string_view> word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    if (const auto* t = in.as<Input::Text>()) word = t->text;
    // Enter carries no word, so it skips this block and keeps the justification. An unknown word
    // returns an error with `sub_` still at Just.
    if (word) {
      const auto j = just_of(*word);
      if (!j) return std::unexpected(other("Enter Top, Zero or Bottom."));
      // The enumerator's number is stored as is, and mline_defaults reads 1 as Zero and 2 as
      // Bottom, so the enum values must stay in step with that.
      auto ok = set_header(s, "CMLJUST", doc::HVal::from_int(static_cast<std::int64_t>(*j)));
      if (!ok) return std::unexpected(ok.error());
      just_ = *j;
    }
    return close_sub(s);
  }

  [[nodiscard]] std::expected<Step, EngineError> input_scale(Session& s, const Input& in) {
    if (const auto* t = in.as<Input::Text>()) {
      const auto v = units::parse_distance(t->text);
      // Zero and negative scales pass; only unreadable or non-finite text and magnitudes above
      // 1e12 are refused, 2e12 for example.
      if (!v || !std::isfinite(*v) || std::abs(*v) > 1e12) return std::unexpected(other("Requires a number."));
      auto ok = set_header(s, "CMLSCALE", doc::HVal::from_real(*v));
      if (!ok) return std::unexpected(ok.error());
      scale_ = *v;
    }
    return close_sub(s);
  }

  [[nodiscard]] std::expected<Step, EngineError> input_style(Session& s, const Input& in) {
    std::optional<std::string_view> word;
    if (const auto* k = in.as<Input::Keyword>()) word = k->word;
    if (const auto* t = in.as<Input::Text>()) word = t->text;
    if (!word) return close_sub(s);
    const std::string_view name = trim_white_space(*word);
    if (name.empty()) return close_sub(s);
    // Listing the styles leaves `sub_` at Style, so the same question is asked again.
    if (name == "?") {
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      std::string line = "Loaded multiline styles: ";
      bool first = true;
      for (const doc::MLineStyle& st : *d->mline_styles) {
        if (!first) line += ", ";
        line += st.name;
        first = false;
      }
      s.echo(std::move(line));
      return Step::Continue;
    }
    auto st = style_named(s, name);
    if (!st) return std::unexpected(st.error());
    // Stores the style's own spelling rather than the typed one. This must come before the move
    // below, which empties `st`.
    auto ok = set_header(s, "CMLSTYLE", doc::HVal::from_str(st->name));
    if (!ok) return std::unexpected(ok.error());
    style_ = std::move(*st);
    return close_sub(s);
  }

  // Neighbouring points are more than 1e-12 apart and there are at most kMaxPoints; Undo removes
  // from the end and so keeps both rules.
  std::vector<Vec2> points_;
  doc::MLineStyle style_;
  double scale_ = 1.0;
  doc::MLineJust just_ = doc::MLineJust::Top;
  Sub sub_ = Sub::None;
};

}  // namespace

MachinePtr make_mline(const Session&) { return std::make_unique<MlineM>(); }

// One-shot route with parameters instead of prompts. Settings given here apply to this multiline
// alone, since nothing is written back to the header.
Run run_mline(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "mline";
  const JsonValue* pv = params.is_object() ? params.find("points") : nullptr;
  const JsonArray* arr = pv != nullptr ? pv->if_array() : nullptr;
  // Parameters that are not an object also end here, so the later lookups run only on an object.
  if (arr == nullptr) return std::unexpected(bad(id, "`points` (2 or more) is required"));
  std::vector<Vec2> raw;
  // The cap keeps a huge array from reserving memory far beyond the accepted limit.
  raw.reserve(std::min(arr->size(), kMaxPoints + 1));
  for (const JsonValue& v : *arr) {
    const auto p = point_value(v);
    // One unreadable point rejects the whole call; none are skipped.
    if (!p) return std::unexpected(bad(id, "`points` (2 or more) is required"));
    raw.push_back(*p);
  }
  const std::vector<Vec2> pts = distinct_points(raw);
  // The limits count the points left by distinct_points, so repeated input can leave too few.
  if (pts.size() < 2 || pts.size() > kMaxPoints) return std::unexpected(bad(id, "need 2 or more distinct points"));
  auto [just, scale] = mline_defaults(s);
  // A value that is not a string is ignored and the header's justification stays, whereas an
  // unknown word is an error.
  if (const JsonValue* jv = params.find("justification"); jv != nullptr && jv->if_string() != nullptr) {
    const auto j = just_of(*jv->if_string());
    if (!j) return std::unexpected(bad(id, "justification must be top, zero or bottom"));
    just = *j;
  }
  if (const JsonValue* sv = params.find("scale"); sv != nullptr && sv->is_number()) {
    scale = sv->as_f64().value_or(scale);
    // Written as a negated comparison so that NaN is refused too, as NaN <= 1e12 is false.
    if (!(std::abs(scale) <= 1e12)) return std::unexpected(bad(id, "scale is out of range"));
  }
  doc::MLineStyle style;
  if (const JsonValue* stv = params.find("style"); stv != nullptr && stv->if_string() != nullptr) {
    auto st = style_named(s, *stv->if_string());
    if (!st) return std::unexpected(st.error());
    style = std::move(*st);
  } else {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    style = d->current_mline_style();
  }
  // Asking for closed with only two points gives an open multiline, not an error.
  const bool closed = bool_or(params, "closed", false) && pts.size() >= 3;
  auto h = add(s, doc::new_mline(style, pts, closed, just, scale));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
