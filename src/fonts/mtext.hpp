// MTEXT: the reader of the inline formatting codes, the paragraph properties
// and lists, and the layout of words, lines, paragraphs and columns into
// shaped runs in drawing coordinates.
//
// Index:
//   [SECTION] Formatting codes          (mtext.cpp)
//   [SECTION] Paragraph properties      (mtext_para.cpp)
//   [SECTION] Layout                    (mtext_layout.cpp)
//   [SECTION] Paragraph and column path (mtext_para_layout.cpp)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/shaped.hpp"
#include "geom/bounds.hpp"

namespace kavrel::fonts {

// [SECTION] Formatting codes

// A colour override: an index of the 256-colour palette (1..255) or a true
// colour (red in the lowest byte, then green, then blue).
struct TextColor {
  enum class Kind : std::uint8_t { Aci, Rgb };
  Kind kind = Kind::Aci;
  std::uint32_t value = 0;

  static constexpr TextColor aci(std::uint16_t i) noexcept { return {Kind::Aci, i}; }
  static constexpr TextColor rgb(std::uint32_t v) noexcept { return {Kind::Rgb, v & 0xFFFFFF}; }
  bool operator==(const TextColor&) const = default;
};

// One format record. Codes never change a record: they append a changed copy.
struct Fmt {
  std::optional<TextColor> color;  // none: the entity's own colour
  TextFont font;
  double height = 1.0;
  double width_factor = 1.0;
  double oblique = 0.0;  // radians
  bool underline = false;
  bool overline = false;
  std::uint8_t stack_align = 1;  // tolerance stacks: 0 bottom, 1 centre, 2 top
};

// A piece of text with one format: a run of characters, or a stacked
// fraction or tolerance.
struct Seg {
  enum class Kind : std::uint8_t { Text, Stack };
  Kind kind = Kind::Text;
  std::string text;    // the characters, or the stack's top
  std::string bottom;  // the stack's bottom
  char sep = '/';      // the stack's divider: '/', '#' or '^'

  static Seg plain(std::string t) { return Seg{Kind::Text, std::move(t), {}, '/'}; }
  static Seg stack(std::string top, std::string bottom, char sep) {
    return Seg{Kind::Stack, std::move(top), std::move(bottom), sep};
  }
  bool operator==(const Seg&) const = default;
};

// One element of parsed contents: a word (segments with their format
// indices), a space or a paragraph/column break.
struct Atom {
  enum class Kind : std::uint8_t { Word, Space, Break };
  Kind kind = Kind::Word;
  std::size_t fmt = 0;                                 // Space and Break
  std::vector<std::pair<Seg, std::size_t>> segs;       // Word

  bool operator==(const Atom&) const = default;
};

struct Parsed {
  std::vector<Atom> atoms;
  std::vector<Fmt> formats;  // entry 0 is the base record
};

namespace mtext {

inline constexpr std::size_t kMaxFormats = 100'000;
inline constexpr std::size_t kMaxBraceLevels = 256;
inline constexpr std::size_t kMaxAtoms = 200'000;
// Distinct font-code arguments matched per contents string.
inline constexpr std::size_t kMaxFontNames = 256;

// Reads the contents into atoms and format records; never fails.
Parsed parse(std::string_view contents, const Fmt& base);

// The argument of a code starting at `start`: up to the next ';' (consumed),
// or to the end. Returns the argument and the position after it.
std::pair<std::u32string_view, std::size_t> arg(std::u32string_view chars, std::size_t start);

// A trimmed decimal number; nothing when unreadable or not finite.
std::optional<double> num(std::string_view text);

// The contents as readable text without codes.
std::string plain_mtext(std::string_view contents);

}  // namespace mtext

// [SECTION] Paragraph properties

enum class TabKind : std::uint8_t { Left, Center, Right, Decimal };

struct TabStop {
  double pos = 0.0;
  TabKind kind = TabKind::Left;
  bool operator==(const TabStop&) const = default;
};

// The properties of one paragraph; lengths in multiples of the text height.
struct ParaProps {
  std::vector<TabStop> tabs;  // sorted by position, at most 64
  double first = 0.0;         // first-line indent relative to `left`
  double left = 0.0;
  double right = 0.0;
  double before = 0.0;
  double after = 0.0;
  std::uint8_t align = 0;  // 0 none, 1 left, 2 centre, 3 right, 4 justified, 5 distributed

  // Applies the items of one paragraph code's argument.
  void apply(std::string_view argument);
  // The paragraph code, "\p" to ';'.
  std::string code() const;
  bool eq(const ParaProps& o) const noexcept;
};

enum class ListStyle : std::uint8_t { Bullet, Number, LowerLetter, UpperLetter };

// The label of item n (from 0): a bullet, "1.", "a.", "A.".
std::string list_label(ListStyle style, std::size_t n);

// The properties of every paragraph of a contents string.
struct Paragraphs {
  std::vector<ParaProps> props;      // entry 0: the defaults; at most 10,000
  std::vector<std::size_t> para_props;
  std::vector<bool> col_break;       // ended by a column break

  static Paragraphs scan(std::string_view contents);
  // The properties of paragraph p (the last recorded beyond the end).
  const ParaProps& of(std::size_t p) const;
};

namespace mtext::para {

inline constexpr std::size_t kMaxTabs = 64;
inline constexpr std::size_t kMaxPropSets = 10'000;

extern const ParaProps DEFAULT_PROPS;

// Contents that lay out as a list with a hanging indent (in text heights).
std::string list_contents(const std::vector<std::string>& items, ListStyle style, double indent);

}  // namespace mtext::para

// [SECTION] Layout

struct ColumnParams {
  std::vector<double> heights;  // per column, dynamic columns without automatic height
  std::uint32_t count = 1;
  double gutter = 0.0;
  double height = 0.0;
  std::uint8_t dynamic = 0;  // 0 static, else dynamic
  bool flow_reversed = false;
};

struct MTextParams {
  std::optional<ColumnParams> columns;
  Vec2 insertion;
  double height = 1.0;
  double width = 0.0;  // reference (wrap) width; 0 means no wrapping
  double rotation = 0.0;
  double line_spacing = 1.0;
  TextFont font;
  double width_factor = 1.0;
  double oblique = 0.0;
  std::uint8_t attach = 1;  // 1 top left ... 9 bottom right
};

// One run to draw, in drawing coordinates, with its colour override.
struct MTextPiece {
  Shaped shaped;
  std::optional<TextColor> color;
};

struct MTextLayout {
  std::vector<MTextPiece> pieces;
  std::vector<std::string> lines;
  geom::Bounds2 bounds;

  // Every piece's polylines, then its glyph contours, in piece order. Built
  // on request: a stored copy would double the memory of a long text.
  std::vector<Polyline> outlines() const;
};

namespace mtext {

// One element of a laid-out line of the simple path.
struct Item {
  const Seg* seg = nullptr;  // into the parsed atoms; none for a space
  std::size_t fmt = 0;
  double x = 0.0;
  double width = 0.0;
  std::size_t index = 0;  // first character in the line's plain text
};

struct Line {
  std::vector<Item> items;
  std::string text;
  double width = 0.0;
  double height = 0.0;
  std::size_t para = 0;
};

// Lays out MTEXT contents; never fails.
MTextLayout layout_mtext_with(std::string_view contents, const MTextParams& params);

// A layout whose pieces wait in text space for their insertion point and
// rotation: text that is measured first and placed by what the measure
// gives (dimension text) is laid out once.
struct MTextDraft {
  struct Part {
    Shaped shaped;  // in text space
    std::optional<TextColor> color;
    double dx = 0.0;
    double dy = 0.0;
  };
  MTextLayout layout;  // no pieces; lines and bounds as laid out
  std::vector<Part> parts;
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;  // the frame in text space
};

// The layout layout_mtext_with gives, its pieces kept back.
MTextDraft draft_mtext(std::string_view contents, const MTextParams& params);

// What layout_mtext_with gives for the draft's contents and parameters with
// the insertion point and rotation replaced by these, to the bit.
MTextLayout place_draft(MTextDraft&& draft, Vec2 insertion, double rotation);
// The same from a draft that is kept to be placed again.
MTextLayout place_draft(const MTextDraft& draft, Vec2 insertion, double rotation);
// The pieces that placing the draft gives, each appended to `out` in turn
// as Shaped::extend appends them: the placed text as one run.
void append_placed(Shaped& out, const MTextDraft& draft, Vec2 insertion, double rotation);

// The width of one segment in its format.
double seg_width(const Seg& seg, const Fmt& fmt);

// One segment shaped in text space, baseline y = 0, starting at x.
Shaped seg_shape(const Seg& seg, const Fmt& fmt, double x);

// The plain text of a segment as it appears in a line.
void append_seg_text(std::string& out, const Seg& seg);

}  // namespace mtext

// [SECTION] Paragraph and column path

namespace mtext::para {

// Whether the paragraph and column path is needed.
bool needed(std::string_view contents, const MTextParams& params);

// The paragraph and column path of the layout.
// With `draft`, the pieces are kept there in text space instead.
MTextLayout layout(std::string_view contents, const MTextParams& params, const Fmt& base,
                   MTextDraft* draft = nullptr);

}  // namespace mtext::para

}  // namespace kavrel::fonts
