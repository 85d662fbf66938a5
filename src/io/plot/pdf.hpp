// The PDF writer: plot options, the pages of a plot (paper, placement and the
// display list of each sheet), embedded font subsets and the document writer.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "color/color.hpp"
#include "doc/drawing.hpp"
#include "doc/layout.hpp"
#include "fonts/subset.hpp"
#include "fonts/ttf.hpp"
#include "geom/bounds.hpp"
#include "io/io.hpp"
#include "render/display_list.hpp"

namespace kavrel::io {

// [SECTION] Options and pages

struct PdfLink {
  std::uint64_t handle = 0;
  std::string url;
  bool operator==(const PdfLink&) const = default;
};

// The options of one PDF export or plot; bad values fall back to defaults.
struct PdfOptions {
  std::optional<std::pair<double, double>> size;  // custom paper, millimetres
  bool text_as_geometry = false;
  bool layers = true;
  bool offLayers = false;
  std::vector<PdfLink> links;
  std::optional<std::string> plotStyleTable;
  std::optional<std::string> paper;
  std::optional<bool> landscape;
  std::optional<bool> fit;
  std::optional<double> scale;  // paper units per drawing unit
  std::optional<bool> lineweights;
  bool compress = true;
  std::string title;
  std::optional<geom::Bounds2> window;  // model-space region, normalised

  static PdfOptions from_json(const JsonValue& json);
};

// One hyperlink area in points.
struct LinkRect {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  std::string url;
};

// One page: its display list and where the drawing sits on the sheet. A
// drawing point p lands on the page point
// points_per_unit * (paper_center + scale * (p - center)).
struct SheetPage {
  render::DisplayList list;
  std::vector<std::uint32_t> layers;
  std::vector<LinkRect> links;
  std::string name;
  double width_pt = 0;
  double height_pt = 0;
  geom::Vec2 center;
  geom::Vec2 paper_center;
  double scale = 1;
  double points_per_unit = 72 / 25.4;
  geom::Bounds2 clip;  // points

  geom::Vec2 map(geom::Vec2 p) const noexcept {
    return {points_per_unit * (paper_center.x + scale * (p.x - center.x)),
            points_per_unit * (paper_center.y + scale * (p.y - center.y))};
  }
};

// [SECTION] Fonts

struct Font {
  std::vector<std::uint8_t> subset;
  fonts::subset::Info info;
  fonts::ttf::Face face;
  std::map<std::uint16_t, std::uint32_t> glyphs;  // glyph id -> code point
};

inline constexpr std::size_t kMaxPdfFonts = 64;
inline constexpr std::size_t kMaxPdfFontBytes = 64ull << 20;

struct Fonts {
  std::vector<Font> fonts;
  // Face identity (the shared bytes and the face index) -> font number;
  // none for a face that could not be embedded. The held bytes keep every
  // key's buffer alive, so an address is never reused while it is a key.
  std::map<std::pair<const void*, std::uint32_t>, std::optional<std::size_t>> index;
  std::vector<fonts::FontBytes> held;

  static Fonts collect(std::span<const SheetPage> pages);
  std::optional<std::size_t> font_of(const render::PlotText& text) const;
};

namespace pdf_fonts {
// Whether the glyph may become real text in its list.
bool usable(const render::PlotText& t, std::size_t prim_count) noexcept;
std::string subset_tag(const Font& font);
// The ToUnicode character map text of the font.
std::string cmap_text(const Font& font);
// Pushes the font's five objects; returns the number of its Type0 font.
std::size_t write_font(std::vector<std::string>& objects, const Font& font, bool compress);
}  // namespace pdf_fonts

// [SECTION] Document writer and entry points

namespace pdf {

inline constexpr double kMaxCoordinate = 10'000'000;

std::string stream(std::string_view data, bool compress, std::string_view extra);
std::string pdf_string(std::string_view text);
void num(double value, std::string& out);
std::string num(double value);
void color(std::string& out, color::Rgb rgb, std::string_view op);
std::string refs(std::span<const std::size_t> objects);
// The content stream text (before compression) of one page.
std::string content(const SheetPage& page, const Fonts& fonts);

std::string assemble(const doc::Drawing& drawing, std::span<const SheetPage> pages, const Fonts& fonts,
                     bool compress, std::string_view title);

[[nodiscard]] std::expected<doc::PageSetup, IoError> page_for(const doc::Drawing& drawing, const doc::Space& space,
                                                              const PdfOptions& options);
// The sheet of a page setup in paper units of u millimetres, as a layout's.
render::Sheet sheet_of_page(const doc::PageSetup& page, double u);
// The plot style table a page setup names; none when none is found.
std::shared_ptr<const doc::PlotStyleTable> plot_styles_for(const doc::Drawing& drawing, std::string_view name);

[[nodiscard]] std::expected<SheetPage, IoError> sheet(const doc::Drawing& drawing, const doc::Space& space,
                                                      const PdfOptions& options);
[[nodiscard]] std::expected<std::string, IoError> pdf_sheets(const doc::Drawing& drawing,
                                                             std::span<const doc::Space> spaces,
                                                             const PdfOptions& options);
[[nodiscard]] std::expected<std::string, IoError> plot(const doc::Drawing& drawing, const doc::Space& space,
                                                       const JsonValue& json);

}  // namespace pdf

}  // namespace kavrel::io
