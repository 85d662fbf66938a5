// The parametric overlay: dimensional constraints as light annotations with a
// name-and-value chip, geometric constraints as bars of glyph cells with a
// degree-of-freedom strip, coincidences as small squares, the drawing's
// freedom summary, and the in-place expression editor of a double-clicked
// label. The solver's answers are cached by document identity and revision.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/constraint_records.hpp"
#include "ui/canvas/canvas_state.hpp"
#include "ui/parametric/records.hpp"

struct ImDrawList;

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::parametric {

// The drawing instance (held, so its address cannot be reused), the
// document's revision and its identifier.
struct CacheKey {
  std::shared_ptr<const doc::Drawing> drawing;
  std::uint64_t revision = 0;
  std::uint64_t uid = 0;
  bool operator==(const CacheKey&) const = default;
};

// The in-place editor: the constraint's name, the text being edited and the
// label's left edge and vertical centre.
struct Act {
  std::string name;
  std::string expr;
  canvas::ScreenPt anchor;
};

// What the last frame painted, for the tests and the canvas's hit test.
// Colours are the toolkit's packed words.
struct Painted {
  struct Label {
    std::uint32_t id = 0;
    std::string text;
    std::string tooltip;
    std::uint32_t colour = 0;
    canvas::ScreenRect chip;
  };
  struct Cell {
    std::string kind;
    std::uint32_t id = 0;
    std::string tooltip;
    canvas::ScreenRect rect;
  };
  struct Bar {
    std::string handle;
    canvas::ScreenRect rect;
    std::vector<Cell> cells;
    std::optional<std::string> strip_text;
    std::uint32_t strip_colour = 0;
    std::uint32_t fill = 0;
  };
  std::vector<Label> labels;
  std::vector<Bar> bars;
  std::vector<std::pair<canvas::ScreenPt, std::uint32_t>> coincidences;
  std::optional<std::string> summary;
  // The arrowheads and lines drawn for dimensional constraints.
  std::size_t arrows = 0;
  bool hit(canvas::ScreenPt p) const;
};

// Storage a frame's lookups and texts reuse (defined where it is used).
struct Scratch;
struct ScratchFree {
  void operator()(Scratch* s) const noexcept;
};

struct Cache {
  std::optional<CacheKey> key;
  Dof dof;
  std::vector<Glyph> glyphs;
  std::optional<Act> act;
  // Engine requests sent to refresh the cache (a frame without a change of
  // the drawing sends none).
  std::uint64_t requests = 0;
  // The field of the open editor had the focus once.
  bool act_focused = false;
  // Written over from frame to frame, so a frame of the same drawing
  // allocates nothing once the first one has sized its records.
  Painted painted;
  std::unique_ptr<Scratch, ScratchFree> scratch;
};

enum class ActOutcome : std::uint8_t { Open, Committed, Cancelled };

// One frame of the overlay over the canvas `view`; `hovered`: the pointer is
// over the canvas (ornaments included).
void draw_overlay(CadApp& app, Cache& cache, ImDrawList& painter, const canvas::ScreenView& view, bool hovered);

// The point a constraint reference stands for.
std::optional<geom::Vec2> ref_point(const doc::Drawing& d, const doc::GeomRef& r);

// A filled arrowhead at `tip` pointing away from `from`.
void arrow(ImDrawList& painter, std::uint32_t colour, canvas::ScreenPt tip, canvas::ScreenPt from);

// The editor of the open Act; commits send "parameters" with the trimmed text.
ActOutcome act_take(CadApp& app, Cache& cache);

// True when an expression is a plain number (sign, digits, point, exponent).
bool plain_number(std::string_view expr);

}  // namespace kavrel::ui::parametric
