// What a typed word becomes at the running prompt: Enter, a keyword, a
// transparent command, a point by coordinates or by a distance along the
// rubber band, or plain text.
#include <cmath>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::engine {

namespace {

// Left for the selection words of a selection prompt.
bool is_selection_word(std::string_view text) {
  const std::string w = ascii_lowercase(text);
  return w == "l" || w == "p" || w == "all" || w == "last" || w == "previous";
}

// A floating-point number as a whole: sign, digits with fraction and
// exponent, or inf, infinity, nan in any case.
bool is_number_text(std::string_view text) { return parse_real(text).has_value(); }

// What a user could see change after an input: the command and its prompt,
// the command line, the drawing, the selection and pending point modifiers.
struct TypedEffect {
  const void* machine = nullptr;
  std::optional<Prompt> prompt;
  std::size_t lines = 0;
  std::string last_line;
  const void* drawing = nullptr;
  std::uint64_t generation = 0;
  std::vector<doc::Handle> selection;
  std::size_t frames = 0;
  bool operator==(const TypedEffect&) const = default;
};

TypedEffect typed_effect(const Session& s) {
  TypedEffect e;
  if (s.running) e.machine = s.running->machine.get();
  e.prompt = s.current_prompt();
  e.lines = s.history.size();
  if (!s.history.empty()) e.last_line = s.history.back();
  if (const DocState* d = s.state()) {
    e.drawing = d->drawing.get();
    e.generation = d->generation;
    e.selection = d->selection;
  }
  e.frames = s.frames.size();
  return e;
}

}  // namespace

Result Session::typed(std::string_view raw) {
  if (!running) return {};
  const auto prompt = current_prompt();
  if (!prompt) return {};
  const std::string_view text = trim_white_space(raw);
  if (text.empty()) return input(Input::enter());

  // A modifier word may carry leading "'" and "_" ('tk, '_from): it is
  // read as the modifier before a leading "'" starts a command.
  if (text.front() == '\'') {
    if (auto r = typed_modifier(text, *prompt)) return *r;
    return start(text);
  }

  const bool selecting = prompt->accept.select;
  if (!(selecting && is_selection_word(text))) {
    if (auto kw = prompt->match_keyword(text); kw && !(prompt->accept.number && is_number_text(text))) {
      return input(Input::keyword(std::move(*kw)));
    }
  }

  if (auto r = typed_modifier(text, *prompt)) return *r;

  if (prompt->accept.point) {
    const doc::Drawing* d = drawing();
    const AngleSettings angles = d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};
    if (const auto p = prompt::parse_point_with(text, angles, last_point)) return input(Input::point(*p));
    // A distance along the tracking path the cursor is on.
    if (!prompt->accept.number && tracker.current && (tracker.current->point - cursor).length() <= 1e-9) {
      if (const auto dist = units::parse_distance(text)) {
        if (const auto along = tracker.current->along()) return input(Input::point(along->first + along->second * *dist));
      }
    }
    if (!prompt->accept.number && prompt->base) {
      if (const auto dist = units::parse_distance(text)) {
        const geom::Vec2 b = *prompt->base;
        // Towards the cursor, held to the ortho axes when ORTHOMODE is on.
        const geom::Vec2 target = settings.orthomode ? snap::iso::constrain(drafting_settings(), b, cursor) : cursor;
        const geom::Vec2 v = target - b;
        const double len = std::hypot(v.x, v.y);
        const geom::Vec2 dir = (std::isfinite(len) && len > 1e-9) ? geom::Vec2{v.x / len, v.y / len} : geom::Vec2{1, 0};
        return input(Input::point(b + dir * *dist));
      }
    }
  }
  if (prompt->accept.text || (prompt->accept.number && is_number_text(text))) {
    return input(Input::text(std::string(text)));
  }
  // Text the prompt does not take: the machine answers with its own message;
  // when it lets the text pass without a word or a change, the session
  // answers as for any input it cannot use, and the prompt stays.
  const TypedEffect before = typed_effect(*this);
  if (auto r = input(Input::text(std::string(text))); !r) return r;
  if (typed_effect(*this) == before) {
    const bool point_prompt = prompt->accept.point && !prompt->accept.select && !prompt->text.starts_with("Select");
    echo(point_prompt ? "Point or option keyword required." : "Invalid input.");
  }
  return {};
}

}  // namespace kavrel::engine
