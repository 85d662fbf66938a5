// The interface of interactive command machines and the values they trade
// with the session: what a machine asks for (Prompt), what it is given
// (Input) and how it answers (Step); plus the text handling every command
// shares: the command-line form of a prompt, keyword matching and typed points.
//
// Call flow of one machine (driven by the session):
//   begin ──► { prompt ──► input }* ──► Step::Done | Step::Cancelled
//   preview may be asked for between any two calls, name at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/snap_hit.hpp"
#include "engine/units.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {

class Session;

// A machine's answer to begin or input.
enum class Step : std::uint8_t {
  Continue,   // the command stays active; the session asks for the prompt again
  Done,       // ended normally
  Cancelled,  // ended as cancelled ("*Cancel*" is echoed)
};

// The kinds of input a prompt takes.
struct Accept {
  bool point = false;
  bool number = false;
  bool text = false;
  bool select = false;
  bool enter = false;

  // {"point":..,"number":..,"text":..,"select":..,"enter":..} in this order.
  JsonValue to_json() const;

  bool operator==(const Accept&) const = default;
};

// The grip a machine is dragging: its object and its index in the object's
// grip list.
struct HotGrip {
  doc::Handle handle;
  std::size_t grip = 0;

  bool operator==(const HotGrip&) const = default;
};

// What a machine asks for. A machine fills every field of the prompt it
// returns; a prompt whose text begins with "Select" is a selection prompt.
struct Prompt {
  std::optional<geom::Vec2> base;  // rubber-band base point
  std::optional<HotGrip> hot_grip;
  std::string text;                   // "Specify first point", no trailing colon
  std::vector<std::string> keywords;  // capitals and digits mark the abbreviation
  std::optional<std::string> default_value;  // display text of the default
  Accept accept;
  bool with_snap = false;  // deliver canvas picks with their snap hit

  // A prompt with only its question and accepted kinds set (designated
  // initializers that leave fields out draw warnings).
  static Prompt ask(std::string text, Accept accept = {}) {
    Prompt p;
    p.text = std::move(text);
    p.accept = accept;
    return p;
  }

  // The prompt with its keyword list replaced by copies of `words`.
  Prompt kw(std::initializer_list<std::string_view> words) &&;
  Prompt kw(std::initializer_list<std::string_view> words) const&;
  Prompt kw(std::span<const std::string> words) &&;
  Prompt kw(std::span<const std::string> words) const&;
  // The prompt with its default set to a copy of `value`.
  Prompt with_default(std::string_view value) &&;
  Prompt with_default(std::string_view value) const&;

  // The command-line form: "Specify next point or [Close/Undo]:",
  // "Erase all? [Yes/No] <No>:".
  std::string display() const;

  // The keyword (as declared) that the typed text stands for: the whole word
  // or its abbreviation in any letter case, else the first keyword that begins
  // with the text when the text is at least as long as its abbreviation.
  std::optional<std::string> match_keyword(std::string_view typed) const;

  bool operator==(const Prompt&) const = default;
};

// One event for a machine. There is no number variant: a typed number
// arrives as text, or as a point at a point prompt.
struct Input {
  // A position without snap information.
  struct Point {
    geom::Vec2 p;
    bool operator==(const Point&) const = default;
  };
  // A canvas pick with the snap hit that produced it (the position is the hit's).
  struct Picked {
    SnapHit hit;
    bool operator==(const Picked&) const = default;
  };
  // A keyword exactly as declared in the prompt.
  struct Keyword {
    std::string word;
    bool operator==(const Keyword&) const = default;
  };
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  // Objects chosen, in the order gathered.
  struct Selection {
    std::vector<doc::Handle> handles;
    bool operator==(const Selection&) const = default;
  };
  struct Enter {
    bool operator==(const Enter&) const = default;
  };
  struct Cancel {
    bool operator==(const Cancel&) const = default;
  };

  std::variant<Point, Picked, Keyword, Text, Selection, Enter, Cancel> event;
  // Shift was held when the point was given on the canvas: a pick prompt
  // may offer the other operation for it (extend while trimming, a sharp
  // corner while filleting).
  bool shift = false;

  static Input point(geom::Vec2 p) { return {Point{p}}; }
  static Input picked(SnapHit hit) { return {Picked{std::move(hit)}}; }
  static Input keyword(std::string word) { return {Keyword{std::move(word)}}; }
  static Input text(std::string text) { return {Text{std::move(text)}}; }
  static Input selection(std::vector<doc::Handle> handles) { return {Selection{std::move(handles)}}; }
  static Input enter() { return {Enter{}}; }
  static Input cancel() { return {Cancel{}}; }

  Input with_shift(bool held) && {
    shift = held;
    return std::move(*this);
  }

  template <class T>
  const T* as() const noexcept {
    return std::get_if<T>(&event);
  }
  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(event);
  }

  // Same variant and equal contents; coordinates compare with ==, so a NaN
  // coordinate is never equal.
  bool operator==(const Input&) const = default;
};

// The interface of a command machine. A machine is owned by exactly one
// running command of the session and dropped when that command ends.
class Interactive {
 public:
  virtual ~Interactive() = default;

  // The command's display name in upper case ("LINE").
  virtual std::string name() const = 0;
  // What the machine asks for now; changes nothing.
  virtual Prompt prompt(const Session& session) const = 0;
  // One event.
  [[nodiscard]] virtual std::expected<Step, EngineError> input(Session& session, Input in) = 0;
  // Called once when the command is installed, before any input.
  [[nodiscard]] virtual std::expected<Step, EngineError> begin(Session& session);
  // The rubber-band geometry for a cursor position.
  virtual std::vector<doc::EntityKind> preview(const Session& session, geom::Vec2 cursor) const;
};

namespace prompt {

// The keyword's ASCII capitals and digits, in order, lower-cased ("eXit" → x,
// "COUntSpacing" → cous); without any, its first character ("layer" → l).
std::string keyword_abbreviation(std::string_view keyword);

// Typed coordinates as a point: "x,y" (a third value is read and ignored),
// "dist<angle", with "@" relative to `last`, "#" absolute and a leading "*"
// (world coordinates) accepted. Distances and angles are read in the
// drawing's units; the angle as a direction by `angles`.
std::optional<geom::Vec2> parse_point_with(std::string_view text, const AngleSettings& angles, geom::Vec2 last);

}  // namespace prompt
}  // namespace kavrel::engine
