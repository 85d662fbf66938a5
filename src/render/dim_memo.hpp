// What drawing dimensions keeps for the rest of one build: per dimension
// style, the sizes, end marks and text font its dimensions share; per text,
// its layout as measured. A drawing full of dimensions has few styles and
// repeats its measurements, so most dimensions find both kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "color/color.hpp"
#include "fonts/mtext.hpp"
#include "render/dim.hpp"
#include "render/display_list.hpp"

namespace kavrel::doc {
struct Layer;
}  // namespace kavrel::doc

namespace kavrel::render::dim {

// One dimension's geometry held flat: every line's points in one array and
// the text as one placed run. A build draws dimension after dimension
// through the same sketch, so its room is made once; readers get the lists
// of `DimGeometry` from it.
class Sketch {
 public:
  struct Line {
    std::size_t from = 0, count = 0;  // in `points`
    LineRole role = LineRole::Dim;
    bool second = false;  // a piece of the second extension line
  };

  std::vector<Vec2> points;
  std::vector<Line> lines;
  std::vector<Vec2> fills;  // three points a triangle
  fonts::Shaped text_shape;
  // Or the text as a turned text the memo keeps (stroke polylines only, at
  // least two) and where it goes: each point is `text_at` plus its turned
  // offset, moved as it is drawn, and `text_shape` stays empty.
  const fonts::Shaped* text_turned = nullptr;
  Vec2 text_at;
  std::string plain;  // the text with every code decoded
  std::string text;   // the text as MTEXT source
  Vec2 text_pos;
  double text_rotation = 0;
  double text_height = 0;

  std::span<const Vec2> line(std::size_t i) const { return {points.data() + lines[i].from, lines[i].count}; }

  // Empties the sketch, keeping its room.
  void clear();

  void dim(std::span<const Vec2> line) { add(line, LineRole::Dim, /*second=*/false); }
  void dim(std::initializer_list<Vec2> line) { dim(std::span<const Vec2>(line.begin(), line.size())); }
  void ext(std::span<const Vec2> line, bool second) { add(line, LineRole::Ext, second); }
  void ext(std::initializer_list<Vec2> line) { ext(std::span<const Vec2>(line.begin(), line.size()), false); }
  // The points added to `points` since `from` become one dimension line (at
  // least two points, else they are dropped).
  void close_dim(std::size_t from);
  // Removes the parts of lines inside the circle: which 0 the dimension
  // lines, 1 the extension lines, 2 all.
  void cut(int which, Vec2 center, double radius);

  // The geometry as readers take it.
  DimGeometry geometry() &&;

 private:
  void add(std::span<const Vec2> line, LineRole role, bool second);

  // What cut() builds before it takes the place of the lines.
  std::vector<Vec2> cut_points_;
  std::vector<Line> cut_lines_;
};

// The sizes and end marks of one effective style drawn with its font.
struct Setup {
  double s = 1;   // the overall scale
  double a = 0;   // arrow size
  double g = 0;   // text gap
  double ht = 0;  // text height
  double ts = 0;  // tick size
  double wf = 1;  // width factor
  bool ticks = false;
  Arrowhead k1, k2;
};

Setup setup_of(const doc::DimStyle& st, const DimTextFont& font, double header_dimscale);

// One text laid out at the origin along +x, as a dimension measures it.
struct MeasuredText {
  fonts::mtext::MTextDraft draft;
  double w = 0, h = 0;
  std::string plain;  // the text with every code decoded
};

// The parameters a dimension's text is measured with.
fonts::MTextParams measure_params(const DimTextFont& font, double ht, double wf);

class Memo {
 public:
  // What every dimension of a stored style without overrides shares.
  struct Style {
    DimTextFont font;
    Setup setup;
  };

  // The style the name found last time, while the name is the same; null
  // for another name.
  const doc::DimStyle* last_style(std::string_view name) const {
    return last_style_ != nullptr && name == last_style_name_ ? last_style_ : nullptr;
  }
  const doc::DimStyle& keep_last_style(std::string_view name, const doc::DimStyle& found) {
    last_style_name_.assign(name);
    last_style_ = &found;
    return found;
  }

  // The entry of a stored style, or null when it is not kept yet.
  const Style* style(const doc::DimStyle* stored) const;
  const Style& keep_style(const doc::DimStyle* stored, Style style);

  // A measurement's text, and the layout text() gave it last and for what
  // font and sizes: most dimensions show their measurement as it is, and
  // find its layout here without looking the text up again.
  struct Measurement {
    std::string text;
    const MeasuredText* measured = nullptr;
    std::uint64_t texts = 0;  // the kept texts' generation it came from
    const void* font = nullptr;
    std::uint32_t face = 0;
    std::uint64_t ht = 0, wf = 0, oblique = 0;  // the bits
  };

  // The text laid out with these parameters, laid out now when not kept.
  // The entry stays valid until the next call.
  const MeasuredText& text(std::string_view text, const DimTextFont& font, double ht, double wf);
  // The same for a measurement's own text.
  const MeasuredText& text(Measurement& m, const DimTextFont& font, double ht, double wf);

  // A measurement's text under a stored style (its dimension overriding
  // nothing) before the dimension's own text: `kind` tells lengths from
  // angles. Null when not kept. Valid until the next keep_measurement().
  Measurement* measurement(const doc::DimStyle* stored, char kind, std::string_view prefix, double value);
  Measurement& keep_measurement(const doc::DimStyle* stored, char kind, std::string_view prefix, double value,
                                std::string text);

  // `measured` (a text kept here) placed at the origin turned by `angle`,
  // kept for the same text at the same angle: a dimension then only moves
  // its points to where its text goes (the two steps give each point to
  // the bit, the origin being -0, whose sum with any value is that value).
  // Null for a text with glyph records (their frames are not moved alike)
  // or too many points to keep a second copy of. Valid until the next call
  // of this or text().
  const fonts::Shaped* turned(const MeasuredText& measured, double angle);

  // The (cos, sin) of each angle of an arc's flattening from `start` over
  // `sweep` in `pieces` chords (geom::flattening_units), worked out again
  // only when other angles came in between: the angles are an arc's
  // costliest part, and a drawing's dimensions repeat theirs. Valid until
  // the next call.
  std::span<const Vec2> arc_units(double start, double sweep, int pieces);

  // The sketch dimensions are drawn through, one after another.
  Sketch sketch;
  // The solid lines in a row that go to the list in one call.
  std::vector<std::span<const Vec2>> run;

  // The inks of the last dimension drawn, for the colours they came from:
  // a drawing's dimensions mostly share their style, layer and colour.
  struct Inks {
    color::Color dim_color, ext_color, text_color, layer, own;
    Ink dim, ext, text;
  };
  std::optional<Inks> inks;

  // The linetypes (null: solid) the last dimension of a stored style drew
  // its lines with, for the style, layer and entity linetype they came
  // from: each is the drawing's own, fixed for the build.
  struct Linetypes {
    const doc::DimStyle* style = nullptr;
    const doc::Layer* layer = nullptr;
    const doc::Linetype* entity = nullptr;
    const doc::Linetype *dim = nullptr, *ext1 = nullptr, *ext2 = nullptr;
  };
  std::optional<Linetypes> linetypes;

 private:
  struct TextKey {
    std::string text;
    const void* font = nullptr;  // the font file's bytes; the entry holds them
    std::uint32_t face = 0;
    std::uint64_t ht = 0, wf = 0, oblique = 0;  // the bits: -0 and 0 lay out alike only by chance
    bool operator==(const TextKey&) const = default;
  };
  struct TextKeyHash {
    std::size_t operator()(const TextKey& k) const noexcept;
  };
  struct TextEntry {
    fonts::TextFont font;  // holds the bytes the key's address names
    MeasuredText measured;
  };

  struct NumberKey {
    const doc::DimStyle* style = nullptr;
    char kind = 0;
    std::string prefix;
    std::uint64_t value = 0;  // the bits
    bool operator==(const NumberKey&) const = default;
  };
  // A key looked up as it is given: its prefix is not copied for the look-up.
  struct NumberProbe {
    const doc::DimStyle* style = nullptr;
    char kind = 0;
    std::string_view prefix;
    std::uint64_t value = 0;  // the bits
  };
  struct NumberKeyHash {
    using is_transparent = void;
    std::size_t operator()(const NumberKey& k) const noexcept;
    std::size_t operator()(const NumberProbe& k) const noexcept;
  };
  struct NumberKeyEq {
    using is_transparent = void;
    bool operator()(const NumberKey& a, const NumberKey& b) const noexcept { return a == b; }
    bool operator()(const NumberProbe& a, const NumberKey& b) const noexcept {
      return a.style == b.style && a.kind == b.kind && a.value == b.value && a.prefix == b.prefix;
    }
    bool operator()(const NumberKey& a, const NumberProbe& b) const noexcept { return (*this)(b, a); }
  };

  struct ArcUnits {
    std::uint64_t start = 0, sweep = 0;  // the bits
    int pieces = -1;
    std::vector<Vec2> units;
  };

  struct TurnedKey {
    const MeasuredText* measured = nullptr;  // a kept text: gone when they start afresh
    std::uint64_t angle = 0;                 // the bits
    bool operator==(const TurnedKey&) const = default;
  };
  struct TurnedKeyHash {
    std::size_t operator()(const TurnedKey& k) const noexcept;
  };

  std::string last_style_name_;
  const doc::DimStyle* last_style_ = nullptr;
  std::unordered_map<const doc::DimStyle*, Style> styles_;
  std::unordered_map<TextKey, TextEntry, TextKeyHash> texts_;
  std::size_t kept_points_ = 0;
  std::unordered_map<NumberKey, Measurement, NumberKeyHash, NumberKeyEq> numbers_;
  // Counts the times the kept texts started afresh: a measurement's layout
  // from an earlier generation is gone.
  std::uint64_t texts_generation_ = 0;
  // A few flattenings by their angles, in slots of their own (fewer than a
  // hundred units each at a dimension's tolerance).
  std::array<ArcUnits, 16> arcs_;
  // Turned texts, started afresh with the kept texts they come from or
  // past as many points as those keep.
  std::unordered_map<TurnedKey, fonts::Shaped, TurnedKeyHash> turned_;
  std::size_t turned_points_ = 0;
  // The key texts are looked up with, its string reused: a text longer than
  // a string holds in place is then not copied to the heap for each look-up.
  TextKey text_probe_;
};

// The geometry of `d` drawn with its effective style `st` (overrides
// applied), the style's font and setup; texts are measured through `memo`
// when given.
// `stored` is the style as stored when the dimension overrides nothing (its
// measurements are then kept by the memo), else null.
// `out` is emptied first.
void sketch(const doc::Dimension& d, const doc::DimStyle& st, const DimTextFont& font, const Setup& setup, Memo* memo,
            const doc::DimStyle* stored, Sketch& out);

}  // namespace kavrel::render::dim
