// Linetype patterns along flattened curves: thin dash pieces and dots, dashed
// bands of wide polylines, and the texts a complex linetype carries.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "doc/linetype.hpp"
#include "fonts/shaped.hpp"
#include "geom/curve.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {
class Drawing;
struct LwPolyline;
}  // namespace kavrel::doc

namespace kavrel::render {

using geom::Vec2;

namespace linetype {

// More repetitions than this along one curve draw it solid.
inline constexpr double kMaxRepeats = 50'000;
// Cutting steps of one call before it gives up and draws solid.
inline constexpr std::uint64_t kMaxSteps = 2'000'000;

// A usable pattern scale: positive and finite, else 1.
double usable_scale(double scale) noexcept;
// Sum of the absolute element lengths.
double pattern_length(const doc::Linetype& lt) noexcept;

// The points cut into dash pieces (two or more points) and dots (one point),
// in order along the curve; one piece with every point when the pattern does
// not apply (no elements, too short or too fine, too many repetitions).
std::vector<std::vector<Vec2>> apply(std::span<const Vec2> points, const doc::Linetype& lt, double scale, double min);

// Points a run of pieces holds before it is handed on.
inline constexpr std::size_t kRunPoints = 4096;

// The same pieces in runs, without building the list: the display-list
// path. Each piece's points are written in turn into `run` and its count
// into `sizes` (both only storage, kept from call to call: their sizes are
// not the run's); `sink` gets the points and counts written whenever the
// points pass kRunPoints and at the end (spans valid during the call; the
// points may also be the curve's own), and the run starts again after it.
using RunSink = void (*)(void* ctx, std::span<const Vec2> points, std::span<const std::size_t> sizes);
void cut(std::span<const Vec2> points, const doc::Linetype& lt, double scale, double min, std::vector<Vec2>& run,
         std::vector<std::size_t>& sizes, void* ctx, RunSink sink);

}  // namespace linetype

namespace wide {

struct Sample {
  Vec2 point;
  Vec2 dir;  // unit direction; (0, 0) where it cannot be told
  double half_width = 0;
  double dist = 0;  // from the piece's first sample; never decreases
};

// The state of a piece at a distance; none for an empty piece.
std::optional<Sample> at(std::span<const Sample> samples, double x);

// A wide polyline's dashes as triangles (three points each), and as lines
// where they have no width, and its dots (one point, or two for a short
// line across the band).
std::pair<std::vector<Vec2>, std::vector<std::vector<Vec2>>> dashed(const doc::LwPolyline& pl,
                                                                      const doc::Linetype& lt, double tolerance,
                                                                      double scale, double min);

}  // namespace wide

namespace linetype_text {

struct Element {
  fonts::Shaped shaped;  // at the origin, baseline left, unrotated
  double pos = 0;        // anchor along one period: the end of its element
  double rotation = 0;
  Vec2 offset;
  bool absolute = false;
};

// Texts placed at most per curve.
inline constexpr std::size_t kMaxTexts = 10'000;

// The pattern's texts placed along the points, in entity coordinates.
std::vector<fonts::Shaped> texts(const doc::Drawing& drawing, std::span<const Vec2> points, const doc::Linetype& lt,
                                 double scale, double min);

}  // namespace linetype_text
}  // namespace kavrel::render
