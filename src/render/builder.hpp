// The list under construction: build options, the render context of one
// nesting level, and the Builder whose five operations are the only way
// drawing code appends to a display list. They map entity coordinates to
// display coordinates, refuse non-finite vertices and keep the extents.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/common.hpp"
#include "fonts/shaped.hpp"
#include "geom/mat.hpp"
#include "render/display_list.hpp"

namespace kavrel::doc {
class Drawing;
struct Entity;
struct Linetype;
struct PlotStyleTable;
}  // namespace kavrel::doc

namespace kavrel::render {

using color::Color;
using doc::Lineweight;
using geom::Mat3;

// Entities drawn from inside blocks and viewports per list.
inline constexpr std::uint64_t kExpandLimit = 2'000'000;
// Deepest block reference level whose contents are drawn.
inline constexpr std::uint64_t kMaxDepth = 15;
// Vertices (both arrays together) one list may hold by default: 512 MiB of
// points. A hostile drawing (huge arrays of big blocks) stops here instead
// of taking all memory; the list is then marked truncated.
inline constexpr std::uint64_t kVertexBudget = 32u << 20;
// A space or set of entities drawn whole may hold this many vertices per
// entity when that is more than the budget: the output stays in proportion
// to the input, while a large ordinary drawing is not cut short (its filled
// outline text takes some 80 triangle corners a glyph at 20 pixels high).
inline constexpr std::uint64_t kVerticesPerEntity = 256;
// Model-space entities from which a screen build runs on several threads.
inline constexpr std::uint64_t kParallelFrom = 16'384;
// Entities one block-reference array (rows x columns x the block's members)
// may draw on the screen; plots draw up to the expansion limit.
inline constexpr std::uint64_t kArrayBudget = 100'000;

struct BuildOptions {
  double tolerance = 0.001;  // display units
  double min_pattern = 0;    // display units; shorter linetype patterns draw continuous
  double point_height = 0;   // reference height of relatively sized point figures
  std::shared_ptr<const doc::PlotStyleTable> plot_styles;
  bool text = true;
  bool fill = true;
  bool lineweights = false;
  std::uint64_t vertex_budget = kVertexBudget;
  // Raises the vertex budget of a build of n entities to n times this.
  std::uint64_t vertices_per_entity = kVerticesPerEntity;
  std::uint64_t array_budget = kArrayBudget;
  // Draw repeated block references from a per-build list of the block's
  // contents (screen builds only; the result is the same as walking them).
  bool block_cache = true;
  // For writers that draw filled glyphs as font text or outline curves: each
  // glyph gets its record in `texts` (plots always do), and outside layout
  // viewports, where nothing clips it, its box stands in for its triangles.
  bool glyph_records = false;
  // With glyph_records, for a walk that needs only to know whether there
  // are any (a writer's measuring walk): each record is counted in the
  // builder's `glyph_records_seen` instead of stored.
  bool count_glyph_records = false;
  // Screen builds hold each filled glyph of an outline font as a reference
  // to its kept mesh and where it goes (PrimKind::Glyph); off, they store
  // its triangles, the same corners (plots and glyph records always do).
  bool glyphs_by_reference = true;
  // Screen builds of a model space of at least this many entities run on
  // several threads, each over a run of entities, joined in draw order into
  // the very list one thread would make.
  std::uint64_t parallel_from = kParallelFrom;
  // Screen builds for a view: a straight continuous polyline of more than
  // kCutPolylineFrom points drawn at the top level keeps only its runs of
  // spans that touch this box (the view with a margin), so a view close in
  // on one of ten million points makes what it shows, not the rest. Each
  // cut is counted in the list's `cut_polylines`: such a list serves only
  // views inside the box.
  std::optional<geom::Bounds2> cut_region;
};

// Points from which a polyline is cut to BuildOptions::cut_region.
inline constexpr std::size_t kCutPolylineFrom = 4'096;

// What an entity inherits from the block reference or viewport it is drawn
// through. Made afresh per top-level entity, viewport and array cell; the
// spans view the viewport entity, which outlives the build.
struct Ctx {
  const doc::Drawing* drawing = nullptr;
  std::optional<std::string> block_layer;  // replaces layer "0" inside blocks
  std::string block_linetype = "Continuous";
  Color block_color = Color::from_index(7);
  Lineweight block_lineweight = Lineweight::default_weight();
  std::span<const std::string> vp_frozen;
  std::span<const std::pair<std::string, Color>> vp_colors;
  Mat3 transform;
  std::uint64_t depth = 0;
  std::uint64_t owner = 0;
  double lt_scale = 1.0;
  std::optional<std::size_t> block_style;
  // Display units per unit of `transform`'s output: 1, except while a block's
  // contents are drawn in block coordinates for the per-build block cache,
  // where it carries the scale of the reference so curves flatten alike.
  double outer_scale = 1.0;
  // The members of a dimension's picture: its points are the definition
  // points, which other readers draw as dots whatever the point style.
  bool dim_picture = false;

  static Ctx top(const doc::Drawing& drawing, std::uint64_t owner) {
    Ctx c;
    c.drawing = &drawing;
    c.owner = owner;
    return c;
  }
  // sqrt(|det|) of the transform (times outer_scale), at least 1e-12:
  // display units per entity unit.
  double scale() const noexcept;
};

struct Lookups;
namespace plotstyle {
class Styler;
}

// Unit circles cut into n equal steps, kept by n for one build: a drawing's
// circles come in few sizes at one tolerance, so each step's cosine and sine
// is worked out once a build instead of once a circle. Up to a total size;
// past it circles are worked out point by point as before.
class UnitCircles {
 public:
  // The n + 1 points of the unit circle in n steps; null when n is out of
  // range or the kept points would pass their total.
  const std::vector<Vec2>* of(std::size_t n);

 private:
  std::unordered_map<std::size_t, std::vector<Vec2>> by_parts_;
  std::size_t kept_ = 0;
};

class Builder {
 public:
  Builder(const doc::Drawing& drawing, BuildOptions opts, bool plotting);
  // A builder for another list of the same build (a viewport's contents):
  // same options, plot flag and lookups, an empty list.
  Builder fresh() const;

  DisplayList list;
  // The plot-style applier of the build (with a table in force) and the
  // named style of the entity being drawn.
  std::shared_ptr<const plotstyle::Styler> styler;
  std::optional<std::size_t> named_style;
  BuildOptions options;
  bool plot = false;
  std::uint64_t vertex_budget = kVertexBudget;  // from the options
  // The most vertices room() was asked to make space for, those already in
  // the list included: whether the same calls would have had room in a
  // list that held more before them.
  std::uint64_t room_asked = 0;
  // A flattening buffer reused from entity to entity (transient geometry).
  std::vector<Vec2> scratch;
  // The strokes of one text, gathered to go to the list as one run.
  std::vector<std::span<const Vec2>> strokes;
  // The run of one stroke-font text, its buffers kept from text to text.
  fonts::Shaped placed;
  // The top-level entities the build walks and those drawn so far: a list
  // that outgrows its room grows to what the rest of the walk will want,
  // judged by what was drawn so far, rather than by a fixed factor.
  std::uint64_t top_total = 0;
  std::uint64_t top_done = 0;
  UnitCircles circles;
  // Glyph meshes this builder met lately, by font, glyph and level: most
  // glyphs of a drawing are a few letters of one font at one size, found
  // here without the process-wide cache's lock.
  struct RecentMesh {
    fonts::FontBytes font;  // keeps the font's address its own while kept
    std::uint32_t face = 0;
    std::uint16_t glyph = 0;
    int level = -1;
    std::shared_ptr<const GlyphMesh> mesh;
  };
  std::vector<RecentMesh> recent_meshes;
  // Glyph records counted instead of stored (BuildOptions::count_glyph_records).
  std::uint64_t glyph_records_seen = 0;

  void polyline(const Ctx& ctx, const Ink& ink, std::span<const Vec2> points, float width);
  // The lines in turn, each as polyline() draws it, in one call: the style
  // is applied and the room checked and made once for the run.
  void polylines(const Ctx& ctx, const Ink& ink, std::span<const std::span<const Vec2>> lines, float width);
  // The same for the lines with each point moved by `by` first (by + p, as
  // a text placed at the origin is moved to its place): the list gets what
  // polylines() of the moved points gives, without a moved copy of them.
  void polylines_moved(const Ctx& ctx, const Ink& ink, std::span<const std::span<const Vec2>> lines, Vec2 by,
                       float width);
  // A curve cut by a linetype's dash pattern (linetype::cut): its dash
  // pieces as polyline() and its dots as point() draw each in turn, in one
  // call; the dashes between two dots go to the list as one run.
  void dashed(const Ctx& ctx, const Ink& ink, std::span<const Vec2> points, const doc::Linetype& lt, double scale,
              double min, float width);
  void tris(const Ctx& ctx, const Ink& ink, std::span<const Vec2> points);
  // Each three points a triangle of its own primitive, as tris() of each in
  // turn draws them, in one call: a drawing's dimension end marks come by
  // the thousand, and their room is made and their style applied once.
  void one_tri_each(const Ctx& ctx, const Ink& ink, std::span<const Vec2> points);
  // A kept glyph mesh whose corners q land at origin + x_axis * q.x +
  // y_axis * q.y before the transform, held by reference: the list then
  // draws what tris() of those corners would. False when a corner is not
  // finite or the mesh is not whole triangles, for tris() to take instead.
  bool glyph(const Ctx& ctx, const Ink& ink, const std::shared_ptr<const GlyphMesh>& mesh, Vec2 origin, Vec2 x_axis,
             Vec2 y_axis);
  void point(const Ctx& ctx, const Ink& ink, Vec2 p);
  void shaped(const Ctx& ctx, const Ink& ink, const fonts::Shaped& text, float width);
  // A ray or construction line: base through the transform, the direction
  // through its linear part at unit length (zero when degenerate).
  void infinite(const Ctx& ctx, const Ink& ink, Vec2 base, Vec2 dir, bool ray);

  // Room for n more vertices within the budget; marks the list truncated when
  // there is none.
  bool room(std::size_t n);
  // What an array now holding `filled` elements will want by the end of
  // the walk at the pace so far; 0 before the first entity is drawn.
  std::size_t projected(std::size_t filled) const noexcept;
  // Whether enough of the walk is drawn for its pace to tell the rest by.
  bool settled() const noexcept;
  // Room for `more` items past `items`' size and `prims` more primitives,
  // grown at the pace the walk so far projects.
  template <class T>
  void make_room(std::vector<T>& items, std::size_t more, std::size_t prims);

  const Lookups& lookups() const noexcept { return *lookups_; }
  Lookups& lookups_mut() noexcept { return *lookups_; }

 private:
  Builder(std::shared_ptr<Lookups> lookups, BuildOptions opts, bool plotting);
  void add_polyline_run(const Ctx& ctx, const Ink& ink, std::size_t start, float width);
  // polylines(), each point moved by `*by` first when given.
  void draw_lines(const Ctx& ctx, const Ink& ink, std::span<const std::span<const Vec2>> lines, float width,
                  const Vec2* by);
  // The vertices of the lines of two points or more, and those lines (or
  // more: the records are made room for ahead).
  struct LineCount {
    std::size_t vertices = 0;
    std::size_t lines = 0;
  };
  // Writes the lines' vertices into room already made (at least their sum
  // past the list's points) and adds their primitives; each point moved by
  // `*by` first when given. `count` is the lines' own.
  void write_polylines(const Ctx& ctx, const Ink& ink, std::span<const std::span<const Vec2>> lines, LineCount count,
                       float width, const Vec2* by = nullptr);
  // Pieces cut by dashed(): one point a dot, two or more a dash.
  void draw_pieces(const Ctx& ctx, const Ink& ink, std::span<const Vec2> points, std::span<const std::size_t> sizes,
                   float width);
  // A run of dashes without dots (`points` their points end to end), as
  // polylines() of each draws them.
  void draw_dashes(const Ctx& ctx, const Ink& ink, std::span<const Vec2> points, std::span<const std::size_t> sizes,
                   float width);
  // The ink and width after the plot style; records pens for the primitives
  // added from index `first` on.
  std::pair<Ink, float> styled(const Ink& ink, float width) const;
  void record_pens(const Ink& ink, std::size_t first);

  std::shared_ptr<Lookups> lookups_;
  // dashed()'s run of pieces (points end to end, each piece's count) and
  // its dashes between dots, kept from curve to curve.
  std::vector<Vec2> dash_run_;
  std::vector<std::size_t> dash_sizes_;
  std::vector<std::span<const Vec2>> dash_lines_;
  // Where the list keeps each mesh it refers to, and the recent ones.
  std::unordered_map<const GlyphMesh*, std::uint32_t> glyph_mesh_at_;
  std::array<std::uint32_t, 256> recent_glyph_mesh_{};
};

// Works out the mesh's rim (see GlyphMesh) from its triangles: a list box
// of a placed glyph is then taken from those few corners whenever the
// placement's rounding cannot bring any other corner out to it.
void find_rim(GlyphMesh& mesh);

// The options' vertex budget for a build of `entities` top-level entities.
std::uint64_t vertex_budget_for(const BuildOptions& options, std::uint64_t entities) noexcept;

// What drawing an entity can add to a list, told without drawing it: every
// vertex it would store lies inside `box` (by far more than any rounding of
// its flattening), and no room() it would ask passes `vertices` more than
// the list held before it. It adds exactly `expanded` to the list's
// expansions, no primitive whose vertices are not stored, and glyph records
// only where `glyph_records` says it may.
struct Reach {
  Bounds2 box;
  std::uint64_t vertices = 0;
  std::uint64_t expanded = 0;
  bool glyph_records = false;
};

// The reach of a top-level entity drawn in plan and at its own scale by a
// builder with no plot styles, of the kinds it can be told for: a line,
// circle, arc or polyline without width drawn continuous, a single-line
// text that text_reach() tells, a block reference of one cell drawn from
// the build's kept list of its block with such attributes; none for any
// other, which only drawing tells. A walk that only needs a list's extents
// and size may pass over an entity whose box lies strictly inside the
// extents so far (counting its expansions, and its glyph records where it
// counts them).
std::optional<Reach> reach(Builder& b, const Ctx& ctx, const doc::Entity& e);

// Appends a primitive whose vertices are already display coordinates, with
// owner, width, colour and contrast of the template. Too few vertices (2 for
// polylines, 3 for triangles and masks, 1 otherwise) add nothing.
void push_raw(Builder& b, const DPrim& tmpl, PrimKind kind, std::span<const Vec2> points);

}  // namespace kavrel::render
