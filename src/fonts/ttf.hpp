// TrueType/OpenType faces: the process-wide font database, glyph outlines at
// 1000 units per em with their cache, and one-line shaping with a face.
//
// Index:
//   [SECTION] Faces and names           (ttf_face.cpp)
//   [SECTION] Font database             (ttf_db.cpp)
//   [SECTION] Glyph outlines and cache  (ttf_outline.cpp)
//   [SECTION] Line shaping              (ttf_shape.cpp)
//   [SECTION] Font matching             (ttf_match.cpp)
//   [SECTION] Fallback faces            (ttf_fallback.cpp)
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/shaped.hpp"

namespace kavrel::fonts::ttf {

// [SECTION] Faces and names

// One face of a font file. Two faces are the same face when they share the
// same byte buffer (not equal contents) and the same index.
struct Face {
  FontBytes data;
  std::uint32_t face_index = 0;

  bool operator==(const Face& o) const noexcept {
    return data.get() == o.data.get() && face_index == o.face_index;
  }

  // Normalised family (1), typographic family (16) and full (4) names, in
  // that order, duplicates and undecodable (empty) names included.
  std::vector<std::string> names() const;
  // Whether the character map maps c to a glyph.
  bool has_glyph(char32_t c) const;
  // Whether GSUB lists one of the Arabic joining features init, medi, fina.
  bool has_joining_features() const;
};

// The faces of a font file in index order (a collection gives at most 32).
std::vector<Face> faces(const FontBytes& data);

// Name normalisation for matching: spaces, hyphens and low lines dropped,
// then full Unicode lower case.
std::string norm(std::string_view name);

// [SECTION] Font database

struct Source {
  std::filesystem::path path;
};

struct DbLimits {
  std::size_t max_entries = 20'000;             // folder entries examined per scan
  std::uint64_t max_file_bytes = 100'663'296;   // 96 MiB
  std::uint64_t max_loaded_bytes = 268'435'456; // 256 MiB held in total
};

// The file key of a font file: its stem, invalid UTF-8 replaced, ASCII
// lower-cased.
std::string file_key(const std::filesystem::path& path);

// The system's font folders, in push order (the last is scanned first): the
// user's folders under home come last so that they shadow system fonts.
std::vector<std::filesystem::path> default_font_roots(const char* home);

// Depth-first scan of the folders (the last root first); the first file found
// for a key wins. Stops at once after max_entries entries.
std::unordered_map<std::string, Source> scan_folders(std::span<const std::filesystem::path> roots,
                                                     std::size_t max_entries);

// The record of installed font files and of the files read so far. The
// fallback and family caches of font matching live here too, behind the
// same lock.
struct Db {
  std::vector<std::filesystem::path> roots;
  DbLimits limits;

  std::unordered_map<std::string, Source> sources;
  std::unordered_map<std::string, FontBytes> loaded;
  std::uint64_t loaded_bytes = 0;
  std::unordered_map<std::string, std::optional<Face>> family_cache;
  std::unordered_map<char32_t, std::optional<std::size_t>> char_cache;
  std::vector<Face> fallback_faces;
  std::optional<std::vector<std::string>> fallback_list;
  std::size_t fallback_next = 0;
  std::size_t fallback_files = 0;
  std::uint64_t fallback_bytes = 0;
  bool scanned = false;

  // Derived from the data above, so that repeated matching costs hash
  // lookups: the normalised file keys, and the faces of every file read with
  // their names (a key's bytes never change once read).
  struct FileFaces {
    FontBytes bytes;
    std::vector<Face> faces;
    std::vector<std::optional<std::vector<std::string>>> names;
  };
  std::unordered_map<std::string, std::string> norm_keys;
  std::unordered_map<std::string, FileFaces> file_faces;

  const std::string& norm_key(const std::string& key);
  // The faces of the file under a key, read through file(); null when the
  // file cannot be read.
  const FileFaces* faces_of(const std::string& key);
  // The names of face i of a file faces_of() has answered.
  const std::vector<std::string>& names_of(const std::string& key, std::size_t i);

  // Runs the folder scan once.
  void ensure_scanned();
  // The bytes of the file under a key, read on first request within the
  // limits; nothing on any failure (a failed read is tried again next time).
  FontBytes file(std::string_view name);

  // Matching of a name key (not a stroke-font name): the family cache, the
  // direct file names, then the family search; the outcome is remembered.
  std::optional<Face> find_key(const std::string& key);
  // The family search for a normalised name of at least 5 bytes.
  std::optional<Face> by_family(std::string_view n);

  // The built-in fallback search for a character (the per-character cache,
  // the script files, the general search); the outcome is remembered.
  std::optional<Face> fallback_face(char32_t c);
  // The best face of at most 4 files named after the script's fonts.
  std::optional<Face> search_script_fallback(char32_t c);
  // Every installed file key in general fallback order.
  std::vector<std::string> rank_fallback();
};

// Exclusive access to the process-wide database, scanned on first use.
class DbGuard {
 public:
  DbGuard(std::unique_lock<std::mutex> lock, Db& db) : lock_(std::move(lock)), db_(&db) {}
  Db& operator*() const noexcept { return *db_; }
  Db* operator->() const noexcept { return db_; }

 private:
  std::unique_lock<std::mutex> lock_;
  Db* db_;
};

DbGuard lock();

// [SECTION] Glyph outlines and cache

struct GlyphKey {
  enum class Kind : std::uint8_t { Char, Glyph };
  Kind kind = Kind::Char;
  std::uint32_t value = 0;

  static constexpr GlyphKey ch(char32_t c) noexcept { return {Kind::Char, static_cast<std::uint32_t>(c)}; }
  static constexpr GlyphKey glyph(std::uint32_t id) noexcept { return {Kind::Glyph, id}; }
  bool operator==(const GlyphKey&) const = default;
};

// A glyph's outline as the font draws it, curves kept: what text is
// tessellated from at the detail a view needs, and what plots write as
// paths. `points` holds each step's points in order (move and line 1,
// quadratic 2, cubic 3).
struct OutlinePath {
  enum class Step : std::uint8_t { Move, Line, Quad, Cubic };
  std::vector<Step> steps;
  std::vector<Vec2> points;

  static constexpr std::size_t points_of(Step s) noexcept {
    return s == Step::Quad ? 2 : s == Step::Cubic ? 3 : 1;
  }
};

// One glyph at 1000 units per em, y up, origin at (0, 0). Immutable, shared.
struct GlyphOutline {
  std::vector<Contour> contours;
  std::size_t point_count = 0;  // of all the contours, so that a line is sized without visiting them
  OutlinePath path;  // the same outline with its curves
  double advance = 0.0;
  double ref_height = 1.0;   // the face's reference (cap) height, at least 1
  std::optional<Face> face;  // absent when the face could not be read
  std::uint32_t glyph = 0;
  bool found = false;        // whether the face maps the character
  // The extent of the contours' points, kept with the outline so that a
  // line is measured without placing its glyphs; inked is false when there
  // are none.
  Vec2 ink_min;
  Vec2 ink_max;
  bool inked = false;
};

using OutlineRef = std::shared_ptr<const GlyphOutline>;

// Flattens outline segments by fixed subdivision: 6 points per quadratic, 8
// per cubic.
struct Pen {
  std::vector<Contour> contours;
  Contour current;
  OutlinePath path;  // every step as given

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();
  // Ends the current contour: fewer than 3 points are dropped, an open one
  // is closed by repeating its first point.
  void flush();
};

// The cached outline of a glyph of a face; never fails (an unreadable face
// gives an empty outline without face).
OutlineRef outline(const Face& face, GlyphKey key);
// The cached outlines of characters of one face, looked up under one hold of
// the cache (a line's glyphs at once); a character not cached is left null.
void cached_chars(const Face& face, std::span<const char32_t> chars, std::span<OutlineRef> out);
// The same for glyph ids (a shaped piece's glyphs at once).
void cached_glyphs(const Face& face, std::span<const std::uint32_t> ids, std::span<OutlineRef> out);

// The outline's contours at pen x, scaled to the height, stretched by the
// width factor and sheared.
ContourGroup place_glyph(const GlyphOutline& g, double pen, double height, double width_factor,
                         double shear);
// The same contours appended to a run's groups as one group.
void place_glyph_into(ContourGroups& groups, const GlyphOutline& g, double pen, double height,
                      double width_factor, double shear);
// place_glyph_into() of the first contour's first point alone, as a group
// of one contour (an empty contour when that one is empty).
void place_first_point_into(ContourGroups& groups, const GlyphOutline& g, double pen, double height,
                            double width_factor, double shear);

// A point of a glyph's outline as place_glyph places it: at pen x, scaled
// by k (the height over the outline's reference height), stretched by the
// width factor and sheared.
inline Vec2 placed_point(Vec2 p, double pen, double k, double width_factor, double shear) noexcept {
  return {pen + k * p.x * width_factor + k * p.y * shear, k * p.y};
}

// The frame of a glyph's record (see TextGlyph) in text space: where
// text_glyph() puts it, without the record's hold on the font.
struct GlyphFrame {
  Vec2 origin;
  Vec2 x_axis;
  Vec2 y_axis;
};
std::optional<GlyphFrame> glyph_frame(const GlyphOutline& g, double pen, double height, double width_factor,
                                      double shear);

// The glyph record for text output, when the outline is a mapped glyph of a
// readable face with an id below 65536.
std::optional<TextGlyph> text_glyph(const GlyphOutline& g, char32_t c, double pen, double height,
                                    double width_factor, double shear);

// [SECTION] Line shaping

// One line with one face, one glyph per character; nothing when the face
// cannot be read. Past the first `whole` glyphs, each glyph's group holds
// only its first contour's first point (or its empty first contour): the
// rest of the run is as in full.
std::optional<Shaped> shape(const Face& face, std::string_view text, double height,
                            double width_factor, double oblique, std::size_t whole = SIZE_MAX);

// The glyphs shape() places for a line, each with its pen, and the terms
// it places them with: the line measured without placing a point.
struct LineGlyph {
  const GlyphOutline* outline = nullptr;  // held by the line's `held`
  char32_t ch = 0;
  double pen = 0.0;
};
struct LineGlyphs {
  std::vector<LineGlyph> glyphs;  // those with contours, white space left out
  // Each distinct character's outline, held until the line is filled again:
  // a glyph refers to its outline without a hold of its own.
  std::vector<OutlineRef> held;
  double height = 1.0;            // made usable, as shape() does
  double width_factor = 1.0;
  double shear = 0.0;
  double advance = 0.0;
};
// Fills `out` (its room reused); false when the face cannot be read and for
// lines that shape() draws otherwise than one glyph per character: set right
// to left, or underlined or overlined by "%%" codes.
bool line_glyphs(const Face& face, std::string_view text, double height, double width_factor, double oblique,
                 LineGlyphs& out);

// The advance of such a line and the box, in text space, of the points
// shape() draws for it; nothing when the face cannot be read. The box is
// invalid when nothing is drawn. Lines set right to left are the caller's.
struct LineExtent {
  double advance = 0.0;
  Vec2 min{1, 1};
  Vec2 max{0, 0};
};
std::optional<LineExtent> extent(const Face& face, std::string_view text, double height,
                                 double width_factor, double oblique);

// The width of such a line; nothing when the face cannot be read.
std::optional<double> width(const Face& face, std::string_view text, double height,
                            double width_factor);

// [SECTION] Font matching

// The matching key of a font name: trimmed, ASCII lower-cased, trailing
// ".ttf", ".otf", ".ttc", ".otc" stripped in that order.
std::string name_key(std::string_view name);

// Style words of the candidate (normalised) that the wanted text lacks.
std::size_t weight_penalty(std::string_view candidate, std::string_view wanted);

// The same for a candidate already normalised.
std::size_t style_words(std::string_view normed_candidate, std::string_view wanted);

// Number of equal leading characters.
std::size_t common_prefix(std::string_view a, std::string_view b);

// One preference name: trimmed, "." means none, at most 255 characters.
std::string clean_name(std::string_view name);

// A list of names separated by ',' or ';': cleaned, empty ones dropped, at
// most 16.
std::vector<std::string> split_list(std::string_view list);

// One face of an installed font for a loosely given name; the stroke font
// (no data) for stroke-font names and every miss.
TextFont find(std::string_view name);

// The font preferences FONTALT and FONTFALLBACK, started from
// KAVREL_FONTALT and KAVREL_FONTFALLBACK on first use.
struct Prefs {
  std::string font_alt;
  std::vector<std::string> fallback_names;
};

Prefs prefs_from(const char* font_alt, const char* fallback);
Prefs prefs();
std::string font_alt();
void set_font_alt(std::string_view name);
std::string fallback_fonts();
void set_fallback_fonts(std::string_view list);
// Counts the changes of those preferences: an answer kept from the fallback
// search is good while it stays the same.
std::uint64_t prefs_generation() noexcept;

// [SECTION] Fallback faces

// The face to draw a character the chosen face lacks: the user's fonts, then
// the script's fonts, then the general search; nothing when none has it.
std::optional<Face> fallback_for(char32_t c);

// The outline of c from a fallback face, or nothing.
OutlineRef fallback_glyph(char32_t c);

// The face's own outline when it maps c (or c is white space), else a
// fallback outline, else the face's missing glyph.
OutlineRef glyph_or_fallback(const Face& face, char32_t c);

}  // namespace kavrel::fonts::ttf
